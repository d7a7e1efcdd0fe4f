// The program's life: start-up, the menu phase, the match reset, the local
// match loop and shutdown.
#pragma once

#include <functional>

// 1 while the menu phase runs; Start Game clears it. Set at start-up; main
// thread only.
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

// What one pass of a match loop did.
enum class MatchPass {
    Quit,        // WM_QUIT was read (and dispatched): the loop ends
    Message,     // a message was translated and dispatched, nothing else
    DeviceLost,  // the device could not be drawn to: the game was paused
    Stopped,     // the loop's own step after the input ended the loop
    Paused,      // paused: time stood still and nothing was drawn
    Drawn,       // the frame clock stepped and DrawFrame ran
};

// What a match loop adds to the pass all of them share. The defaults are the
// local match's pass.
struct MatchPassSteps {
    bool testDevice = true;  // a device that cannot be drawn to pauses the game instead
    bool pollInput = true;   // the keyboard and mouse are read (QUIT and PAUSE act)
    std::function<bool()> afterInput;   // after the input (if any); false ends the loop
    std::function<void()> beforeDraw;   // not paused: after the clock step, before the frame
    std::function<void()> whilePaused;  // paused: in place of the clock step and the frame
};
// One pass of a match loop. A waiting message is handled and the pass ends.
// Otherwise, unless the loop tests the device and finds it lost (which
// pauses): the input is read, what changed outside the match (a peer's
// records) goes into it, then, unless paused, the frame clock steps
// (previousTime = currentTime, currentTime = the clock) and DrawFrame runs
// the match steps now due and draws the newest state.
MatchPass RunMatchPass(const MatchPassSteps& steps);
