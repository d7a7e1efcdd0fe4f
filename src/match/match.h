// One frame of the match: physics, the computer opponent and the frame update.
#pragma once

#include <cstdint>

struct PlatSegment;

// Advances fighters and obstacles by one frame of dt = currentTime - previousTime.
void StepPhysics();
// The computer plays fighter 2 by pressing its keys (play mode 2).
void ComputerDecide();
void ComputerPress(int code);
// One sound of a non-empty list: the only one, or a pseudo-random pick (a
// number is drawn only when there is a choice).
PlatSegment* PickSound(PlatSegment* const* list, uint32_t count);
// The game logic of one drawn frame, including the winner's box.
void UpdateFrame();
