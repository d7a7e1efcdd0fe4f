// Error codes, their texts and the variables failures are recorded in (the
// box that shows a code is ShowError, shell/pause.h).
#pragma once

#include <cstdint>

// The codes the game records in lastError and netError; each indexes its
// text in errorMessages. Held as plain integers: a code read from outside
// (or a stray one) must still reach ShowError's range check.
using ErrorCode = int32_t;
enum ErrorCodes : int32_t {
    ERROR_NONE = 0,
    ERROR_UNKNOWN = 1,
    ERROR_RESOLUTION = 2,
    ERROR_REGISTER_CLASS = 3,
    ERROR_UNREGISTER_CLASS = 4,
    ERROR_CREATE_WINDOW = 5,
    ERROR_DESTROY_WINDOW = 6,
    ERROR_CREATE_DIRECT3D = 7,
    ERROR_CREATE_DEVICE = 8,
    ERROR_DISPLAY_MODE = 9,
    ERROR_ENUMERATE_MODES = 10,
    ERROR_MODE_UNSUPPORTED = 11,
    ERROR_FILE_OPEN = 12,
    ERROR_PLAYER_UNREADABLE = 13,
    ERROR_SETTINGS_CORRUPTED = 14,
    ERROR_PLAYER_CORRUPTED = 15,
    ERROR_SOCKET_CREATE = 16,
    ERROR_SOCKETS_STARTUP = 17,
    ERROR_BIND = 18,
    ERROR_LISTEN = 19,
    ERROR_THREAD_CREATE = 20,
    ERROR_ADDRESS = 21,
    ERROR_HOST_NOT_FOUND = 22,
    ERROR_ACCEPT = 23,
    ERROR_CONNECT = 24,
    ERROR_SEND = 25,
    ERROR_PARTIAL_SEND = 26,
    ERROR_RECEIVE = 27,
    ERROR_NON_BLOCKING = 28,
    ERROR_CODE_COUNT = 29,
};

constexpr int ERROR_MESSAGE_COUNT = ERROR_CODE_COUNT;
extern const char* const errorMessages[ERROR_MESSAGE_COUNT];

// Failures of everything but the network; ERROR_NONE on entry of each
// reporting operation. Cleared at start-up. Main thread, but for the one
// character load of a network game's connection thread, made while the main
// thread only waits and draws (it reads the code only after a failure of its
// own call).
extern ErrorCode lastError;
// Failures of the network operations. ERROR_NONE at program start. Written by
// the setup operations on the main thread and by SendAll on either thread;
// read only right after a setup operation failed, before any connection
// thread exists.
extern ErrorCode netError;
