// The error codes' texts and the two variables failures are recorded in.
#include "shell/errors.h"

// Unbounded here, so a text too many or too few clashes with the declared count.
const char* const errorMessages[] = {
    "The operation completed successfully",
    "An unknown error occurred",
    "That resolution is not supported",
    "Could not register the program class",
    "Could not un-register the program class",
    "Could not create the program window",
    "Could not destroy the program window",
    "Could not create a Direct3D object",
    "Could not create a Direct3D device",
    "Could not get the adapter's display mode",
    "Could not enumerate the adapter's display modes",
    "The video mode is unsupported by the video card",
    "The file could not be opened",
    "The player description file could not be opened (\"player.ini\")",
    "The configuration file is corrupted (\"quelm.ini\")",
    "The player file is corrupted (\"player.ini\")",
    "Could not create a network socket",
    "Windows sockets could not be initialized",
    "Could not bind to the local port",
    "Could not listen on the local socket",
    "A thread could not be created",
    "The network address could not be converted",
    "The network host could not be found",
    "Could not accept a new network connection",
    "Could not connect to the remote host",
    "Could not send data to the remote host",
    "Only part of the data could be sent to the remote host",
    "Could not receive data from the remote host",
    "Could not set the socket to non-blocking mode",
};

// Holds a position in errorMessages, so the texts must stay in the order of the ErrorCodes values:
// 12, ERROR_FILE_OPEN, picks "The file could not be opened". The declared array size catches a
// missing or extra text, but not two that are swapped. RunLocalMatch hands this value to ShowError
// straight after LoadCharacter fails, before another operation can replace it.
ErrorCode lastError = ERROR_NONE;
// Indexes the same table as lastError, so 24 gives "Could not connect to the remote host". Being a
// separate variable, it can take a failed send without overwriting the code of a file or graphics
// failure.
ErrorCode netError = ERROR_NONE;
