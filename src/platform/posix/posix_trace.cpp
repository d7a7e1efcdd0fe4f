// Trace lines: what the game notes for a tester or a log on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

void PlatTrace(const char* caption, const char* text) {
    // One line each, whole: the connection thread may trace beside the main one.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

bool PlatEnvironmentValue(const char* name, char* out, size_t size) {
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    if (value == nullptr || out == nullptr) return false;
    const size_t n = std::strlen(value);
    if (n >= size) return false;
    std::memcpy(out, value, n + 1);
    return true;
}
