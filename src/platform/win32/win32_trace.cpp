// Trace lines: what the game notes for a tester or a log. A program of the
// GUI subsystem has a standard error only when it was started with one
// redirected, so each line also goes to the debugger's output.
#include <cstdio>
#include <string>

#include "platform/platform.h"

// After our own headers: the Windows headers define some of the same
// names (E_FAIL, WM_QUIT, MB_OK) as macros.
#include <windows.h>

void PlatTrace(const char* caption, const char* text) {
    // One line each, whole: the connection thread may trace beside the main one.
    std::string line = std::string(caption ? caption : "") + ": " + (text ? text : "") + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    OutputDebugStringA(line.c_str());
}

bool PlatEnvironmentValue(const char* name, char* out, size_t size) {
    if (name == nullptr || out == nullptr || size == 0 || size > 32767) return false;
    const DWORD n = GetEnvironmentVariableA(name, out, static_cast<DWORD>(size));
    // 0: not set; size or more: the value did not fit (out holds nothing useful).
    return n > 0 && n < size;
}
