// One frame of the match: physics, the computer opponent and the frame update.
#pragma once

#include <cstdint>

// Advances fighters and obstacles by one frame of dt = currentTime - previousTime.
void StepPhysics();
// The computer plays fighter 2 by pressing its keys (play mode 2).
void ComputerDecide();
// The computer's steering: which of fighter 2's direction keys it presses
// (ComputerPress, inside the opponent).
enum Steer {
    STEER_NONE = 0,
    STEER_LEFT_DOWN = 4,
    STEER_LEFT = 5,
    STEER_LEFT_UP = 6,
    STEER_UP = 7,
    STEER_DOWN = 8,
    STEER_RIGHT_DOWN = 9,
    STEER_RIGHT = 10,
    STEER_RIGHT_UP = 11,
};
// The game logic of one drawn frame, including the winner's box.
void UpdateFrame();
