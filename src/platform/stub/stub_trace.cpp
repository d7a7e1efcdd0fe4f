// Trace lines: written down, nowhere printed.
#include "platform/stub/stub_internal.h"

using namespace stub;

void PlatTrace(const char* caption, const char* text) {
    Call call("Trace");
    Record().traces.push_back(StubTrace{caption ? caption : "", text ? text : ""});
}

bool PlatEnvironmentValue(const char*, char*, size_t) {
    // The recording platform has no environment: the game's switches are off.
    return false;
}
