// The program's life: start-up, the menu phase, the match reset, the local
// match loop and shutdown.
#pragma once

// 1 while the menu phase runs; Start Game clears it.
extern int menuRunning;

// Puts every program-wide record to its start-up value (before anything can
// fail). Tests call it before each case.
void SetStartupValues();
// The whole program; returns the process exit code (0 on every path).
int WinMain();
// Releases the sound and graphics objects in their fixed order.
void ReleaseAll();
// Health, obstacles, clock and fighter 1's place for the one match of the run.
void ResetMatch();
// Gives fighter 2 its character and plays the match on this machine until WM_QUIT.
void RunLocalMatch();
