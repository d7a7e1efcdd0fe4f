// The program's life: start-up, the menu phase, the match reset, the local
// match loop and shutdown.
#pragma once

// 1 while the menu phase runs; Start Game clears it.
extern int menuRunning;

// Puts every program-wide record to its start-up value (before anything can
// fail).
void SetStartupValues();
// The whole program; returns the process exit code (0 on every path).
int WinMain();
// Releases the sound and graphics objects in their fixed order.
void ReleaseAll();
// Health, obstacles, clock and fighter 1's place for the one match of the run.
void ResetMatch();
// Gives fighter 2 its character and plays the match on this machine until WM_QUIT.
void RunLocalMatch();
// Sound on: the performance, made now if it is not yet (sound switched on in
// the menu) before a character loads its sounds. False, after start-up's
// "Could not initialize DirectSound" box, when there is no audio device: the
// caller ends the program then, as start-up does.
bool MakeSoundReady();

// What one turn of a message loop found.
enum class Pumped {
    Nothing,  // the queue was empty: the loop's idle pass runs
    Message,  // a message was translated and dispatched
    Quit,     // WM_QUIT was read (and dispatched): the loop ends
};
// Takes one waiting message, if any, and hands it to the window procedure.
// Every loop of the program turns on this.
Pumped PumpMessage();
