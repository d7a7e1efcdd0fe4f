// The bridge from the Windows entry point to the game (see win32_internal.h).
#include "platform/win32/win32_internal.h"
#include "shell/shell.h"

int Win32RunGame() { return WinMain(); }
