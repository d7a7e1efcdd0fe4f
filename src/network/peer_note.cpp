// Writing and reading the peer note. The reader trusts nothing: it walks the
// given bytes once, never past their end, and takes only plain ASCII fields.
#include "network/peer_note.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "settings/text_scan.h"

namespace {

constexpr int KEY_LIMIT = 16;    // letters of one key
constexpr int VALUE_LIMIT = 16;  // characters of one value
constexpr int VERSION_DIGITS = 4;

bool IsLower(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool IsValueChar(uint8_t c) { return IsDigit(c) || IsLower(c) || c == '-' || c == '.'; }

bool Equals(const uint8_t* bytes, int n, const char* word) {
    return static_cast<size_t>(n) == std::strlen(word) && std::memcmp(bytes, word, static_cast<size_t>(n)) == 0;
}

// A signed whole number of at most 6 digits, within the health limit.
bool ParseHealth(const uint8_t* v, int n, int32_t* out) {
    int i = 0;
    bool negative = false;
    if (i < n && v[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == n || n - i > 6) return false;
    int32_t value = 0;
    for (; i < n; ++i) {
        if (!IsDigit(v[i])) return false;
        value = value * 10 + (v[i] - '0');
    }
    if (value > PEER_NOTE_HEALTH_LIMIT) return false;
    *out = negative ? -value : value;
    return true;
}

bool ParseFlag(const uint8_t* v, int n, bool* out) {
    if (n != 1 || (v[0] != '0' && v[0] != '1')) return false;
    *out = v[0] == '1';
    return true;
}

}  // namespace

int32_t NoteHealth(float health) {
    // Rounded up: a health just above 0 stays above, one at or below stays there.
    if (!(health == health)) return 0;  // NaN: nothing sensible to tell
    if (health >= static_cast<float>(PEER_NOTE_HEALTH_LIMIT)) return PEER_NOTE_HEALTH_LIMIT;
    if (health <= -static_cast<float>(PEER_NOTE_HEALTH_LIMIT)) return -PEER_NOTE_HEALTH_LIMIT;
    return static_cast<int32_t>(std::ceil(health));
}

int FormatPeerNote(const PeerNote& note, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    int32_t health = note.health;
    if (health > PEER_NOTE_HEALTH_LIMIT) health = PEER_NOTE_HEALTH_LIMIT;
    if (health < -PEER_NOTE_HEALTH_LIMIT) health = -PEER_NOTE_HEALTH_LIMIT;
    const int n = std::snprintf(out, static_cast<size_t>(capacity), "QS%d health=%d over=%d paused=%d",
                                PEER_NOTE_VERSION, static_cast<int>(health), note.over ? 1 : 0,
                                note.paused ? 1 : 0);
    return n > 0 && n < capacity ? n : 0;
}

bool ParsePeerNote(const uint8_t* text, int length, PeerNote* note) {
    if (text == nullptr || note == nullptr || length < 3 || length > PEER_NOTE_MAX_TEXT) return false;
    if (text[0] != 'Q' || text[1] != 'S') return false;
    int at = 2;
    int version = 0;
    const int versionStart = at;
    while (at < length && IsDigit(text[at])) {
        if (at - versionStart >= VERSION_DIGITS) return false;
        version = version * 10 + (text[at] - '0');
        ++at;
    }
    if (at == versionStart || version < PEER_NOTE_VERSION) return false;

    PeerNote read;
    bool haveHealth = false, haveOver = false, havePaused = false;
    while (at < length) {
        if (text[at] != ' ') return false;  // exactly one space before each field
        ++at;
        const int keyStart = at;
        while (at < length && IsLower(text[at])) ++at;
        const int keyLength = at - keyStart;
        if (keyLength == 0 || keyLength > KEY_LIMIT || at >= length || text[at] != '=') return false;
        ++at;
        const int valueStart = at;
        while (at < length && IsValueChar(text[at])) ++at;
        const int valueLength = at - valueStart;
        if (valueLength == 0 || valueLength > VALUE_LIMIT) return false;
        const uint8_t* key = text + keyStart;
        const uint8_t* value = text + valueStart;
        if (Equals(key, keyLength, "health")) {
            if (haveHealth || !ParseHealth(value, valueLength, &read.health)) return false;
            haveHealth = true;
        } else if (Equals(key, keyLength, "over")) {
            if (haveOver || !ParseFlag(value, valueLength, &read.over)) return false;
            haveOver = true;
        } else if (Equals(key, keyLength, "paused")) {
            if (havePaused || !ParseFlag(value, valueLength, &read.paused)) return false;
            havePaused = true;
        }
        // Any other well-formed field belongs to a later version.
    }
    if (!haveHealth || !haveOver || !havePaused) return false;
    *note = read;
    return true;
}
