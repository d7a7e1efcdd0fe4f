// Trace lines: what the game notes for a tester or a log on standard error.
#include <cstdio>

#include "platform/platform.h"

void PlatTrace(const char* caption, const char* text) {
    // One line each, whole: the connection thread may trace beside the main one.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}
