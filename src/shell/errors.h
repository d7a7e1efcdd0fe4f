// Error codes and the message boxes that show them.
#pragma once

#include <cstdint>

struct PlatWindow;

// An index into errorMessages, 0 to 28; 0 is no error.
using ErrorCode = int32_t;

constexpr int ERROR_MESSAGE_COUNT = 29;
extern const char* const errorMessages[ERROR_MESSAGE_COUNT];

// Failures of everything but the network; 0 on entry of each reporting operation.
extern ErrorCode lastError;
// Failures of the network operations.
extern ErrorCode netError;

// Shows the message of `code` (caption "ERROR" when none is given) in an OK box
// and returns once it is closed. With `pause` the game is paused around the box,
// so the time it stayed open does not count.
void ShowError(ErrorCode code, PlatWindow* owner, const char* caption, int pause);
