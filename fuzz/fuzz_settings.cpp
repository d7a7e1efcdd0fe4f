// Any bytes as "quelm.ini": the reader must neither crash nor read outside
// them, and whatever it accepts must save to a text that reads back to the
// same text, without a box and without an error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "match/match_state.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "shell/errors.h"

namespace {

int boxesShown = 0;  // message boxes since the last reset

struct Records {
    Settings s;
    Fighter f1{};
    Fighter f2{};
};

bool Parse(const uint8_t* data, size_t size, Records* r) {
    ClearSettings(&r->s);
    r->f1 = Fighter{};
    r->f2 = Fighter{};
    return ParseSettingsData(data, size, &r->s, &r->f1.keys, &r->f2.keys);
}

}  // namespace

// Counted, never shown: the platform's box starts a dialog process for every
// unknown key name, which would slow the fuzzer a thousandfold. Defined here,
// the platform's own is not linked in.
int PlatMessageBox(PlatWindow*, const char*, const char*, uint32_t) {
    ++boxesShown;
    return IDOK;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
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

    const std::string saved = BuildSettingsText(first.s, first.f1.keys, first.f2.keys);
    boxesShown = 0;
    const bool ok = Parse(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), &second);
    const std::string again = BuildSettingsText(second.s, second.f1.keys, second.f2.keys);
    if (!ok || lastError != 0 || again != saved || boxesShown != 0) {
        std::fprintf(stderr, "saved text does not read back:\n--- saved\n%s\n--- again\n%s\n",
                     saved.c_str(), again.c_str());
        std::abort();
    }
    return 0;
}
