// Trace lines: written down, nowhere printed.
#include <cstring>

#include "platform/stub/stub_internal.h"

using namespace stub;

// Stores trace lines in the record, null parts as empty text, and answers environment lookups from
// the record's own table.
void PlatTrace(const char* caption, const char* text) {
    Call call("Trace");
    Record().traces.push_back(StubTrace{caption ? caption : "", text ? text : ""});
}

bool PlatEnvironmentValue(const char* name, char* value, size_t size) {
    // The recording platform's environment is the test's.
    Call call("EnvironmentValue");
    const auto& environment = Record().environment;
    const auto found = name != nullptr ? environment.find(name) : environment.end();
    // The terminator needs room too: a value of 5 characters fits a size of 6, not 5.
    if (found == environment.end() || value == nullptr || found->second.size() >= size) return false;
    std::memcpy(value, found->second.c_str(), found->second.size() + 1);
    return true;
}
