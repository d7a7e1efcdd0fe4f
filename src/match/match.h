// One frame of the match: physics, the computer opponent and the frame update.
#pragma once

// Advances fighters and obstacles by one frame of dt = currentTime - previousTime.
void StepPhysics();
// The computer plays fighter 2 by pressing its keys (play mode 2).
void ComputerDecide();
void ComputerPress(int code);
// The game logic of one drawn frame, including the winner's box.
void UpdateFrame();
