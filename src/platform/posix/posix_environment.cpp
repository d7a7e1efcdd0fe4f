// The process environment: a tester's switches (QUELM_NET_TRACE), read where
// the game asks for them. Apart from the trace lines, which a harness may
// replace with its own.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

bool PlatEnvironmentValue(const char* name, char* out, size_t size) {
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    if (value == nullptr || out == nullptr) return false;
    const size_t n = std::strlen(value);
    if (n >= size) return false;
    std::memcpy(out, value, n + 1);
    return true;
}
