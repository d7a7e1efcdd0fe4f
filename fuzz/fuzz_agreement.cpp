// The texts a peer may put in its hello or first message, and the
// netplay.ini reader: an agreement text that reads must be written back to
// the very same bytes, and the settings read are always in range.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "network/rollback_agreement.h"
#include "settings/netplay_settings.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void Same(size_t written, const char* text, const uint8_t* data, size_t size) {
    Check(written == size && std::memcmp(text, data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char text[AGREEMENT_TEXT_LIMIT + 1];
    RbOffer offer;
    if (ParseRbOffer(data, size, &offer)) {
        Check(offer.delay <= AGREEMENT_MAX_DELAY);
        Same(FormatRbOffer(offer, text, sizeof text), text, data, size);
    }
    RbAccept accept;
    if (ParseRbAccept(data, size, &accept)) Same(FormatRbAccept(accept, text, sizeof text), text, data, size);
    if (ParseRbGo(data, size)) Same(FormatRbGo(text, sizeof text), text, data, size);
    char reason[AGREEMENT_REASON_LIMIT + 1];
    if (ParseRbNo(data, size, reason)) Same(FormatRbNo(reason, text, sizeof text), text, data, size);

    NetplaySettings settings;
    std::string error;
    if (ParseNetplayData(data, size, &settings, &error)) {
        Check(error.empty());
        Check(settings.inputDelay >= 0 && settings.inputDelay <= NETPLAY_MAX_DELAY);
    } else {
        Check(!error.empty() && error.size() < 200);
    }
    return 0;
}
