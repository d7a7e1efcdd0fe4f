// Any bytes as "quelm.ini": the reader must neither crash nor read outside
// them, and whatever it accepts must save to a text that reads back to the
// same text, without a box and without an error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "match/match_state.h"
#include "settings/settings.h"
#include "shell/errors.h"

namespace {

struct Records {
    Settings s;
    Fighter f1{};
    Fighter f2{};
};

bool Parse(const uint8_t* data, size_t size, Records* r) {
    ClearSettings(&r->s);
    r->f1 = Fighter{};
    r->f2 = Fighter{};
    return ParseSettingsData(data, size, &r->s, &r->f1, &r->f2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Key-name boxes must not wait for a click.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    std::copy(data, data + size, copy);
    static Records first, second;
    Parse(copy, size, &first);
    std::free(copy);

    const std::string saved = BuildSettingsText(first.s, first.f1, first.f2);
    const bool ok = Parse(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), &second);
    const std::string again = BuildSettingsText(second.s, second.f1, second.f2);
    if (!ok || lastError != 0 || again != saved) {
        std::fprintf(stderr, "saved text does not read back:\n--- saved\n%s\n--- again\n%s\n",
                     saved.c_str(), again.c_str());
        std::abort();
    }
    return 0;
}
