// The high-resolution counter: QueryPerformanceCounter itself.

#include "platform/platform.h"

// After our own headers: the Windows headers define some of the same
// names (E_FAIL, WM_QUIT, MB_OK) as macros.
#include <windows.h>

bool PlatQueryPerformanceFrequency(int64_t* frequency) {
    if (!frequency) return false;
    LARGE_INTEGER value;
    if (!QueryPerformanceFrequency(&value) || value.QuadPart <= 0) return false;
    *frequency = value.QuadPart;
    return true;
}

bool PlatQueryPerformanceCounter(int64_t* count) {
    if (!count) return false;
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value)) return false;
    *count = value.QuadPart;
    return true;
}
