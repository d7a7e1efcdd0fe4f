// Reads "quelm.ini", with the byte scanners the character reader shares.
//
// Every scanner is bounded by the bytes it is given: the data is never
// terminated, and outside files may end anywhere.
#include <cfloat>
#include <charconv>
#include <cstring>
#include <new>

#include "match/match_state.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "shell/errors.h"

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsNameChar(uint8_t c) { return IsLetter(c) || IsDigit(c); }


namespace {


// Offset of the first byte at or after `data` that `wanted` accepts, or `remaining`.
template <typename Predicate>
size_t SkipUntil(const uint8_t* data, size_t remaining, Predicate wanted) {
    size_t i = 0;
    while (i < remaining && !wanted(data[i])) ++i;
    return i;
}

// Length of the run at `data` of bytes that `member` accepts.
template <typename Predicate>
size_t RunLength(const uint8_t* data, size_t remaining, Predicate member) {
    size_t i = 0;
    while (i < remaining && member(data[i])) ++i;
    return i;
}

// Finds the quoted text: `begin` is the first byte after the opening quote and
// the result the offset of the closing quote (or `remaining`). False without a quote.
bool FindQuoted(const uint8_t* data, size_t remaining, size_t* begin, size_t* end) {
    const size_t open = SkipUntil(data, remaining, [](uint8_t c) { return c == '"'; });
    if (open == remaining) return false;
    *begin = open + 1;
    *end = *begin + SkipUntil(data + *begin, remaining - *begin, [](uint8_t c) { return c == '"'; });
    return true;
}

// The text between the quotes as the game keeps texts: at most `limit`
// characters, and no NUL, since texts reach C string interfaces.
size_t KeptTextLength(const uint8_t* text, size_t length, size_t limit) {
    if (length > limit) length = limit;
    const void* nul = std::memchr(text, '\0', length);
    return nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) : length;
}

}  // namespace

bool StartsWithIgnoringCase(const uint8_t* data, size_t length, const char* word) {
    const size_t wordLength = std::strlen(word);
    if (length < wordLength) return false;
    for (size_t i = 0; i < wordLength; ++i) {
        if (FoldCase(data[i]) != FoldCase(static_cast<uint8_t>(word[i]))) return false;
    }
    return true;
}

bool EqualsIgnoringCase(const char* a, size_t aLength, const char* b) {
    return std::strlen(b) == aLength &&
           StartsWithIgnoringCase(reinterpret_cast<const uint8_t*>(a), aLength, b);
}

int FindKeyword(const char* word, size_t length) {
    for (int index = 0; index < KEYWORD_COUNT; ++index) {
        if (EqualsIgnoringCase(word, length, KeywordTable[index])) return index;
    }
    return -1;
}

bool ReadWholeFile(const char* path, FileData* data) {
    data->bytes = nullptr;
    data->size = 0;
    PlatFile* file = PlatOpenFileRead(path);
    if (file == nullptr) return false;
    uint64_t size = 0;
    if (!PlatGetFileSize(file, &size) || size > SIZE_MAX) {
        PlatCloseFile(file);
        return false;
    }
    uint8_t* bytes = nullptr;
    if (size > 0) {
        bytes = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
        if (bytes == nullptr) {
            PlatCloseFile(file);
            return false;
        }
    }
    size_t have = 0;
    while (have < size) {
        size_t got = 0;
        if (!PlatReadFile(file, bytes + have, static_cast<size_t>(size) - have, &got) || got == 0) {
            delete[] bytes;
            PlatCloseFile(file);
            return false;
        }
        have += got;
    }
    PlatCloseFile(file);
    data->bytes = bytes;
    data->size = static_cast<size_t>(size);
    return true;
}

bool IsSafeContentName(const char* name, bool folders) {
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
    const char* component = name;
    for (const char* c = name;; ++c) {
        const uint8_t byte = static_cast<uint8_t>(*c);
        if (byte == '\0' || byte == '/' || byte == '\\') {
            if (c - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (byte == '\0') return true;
            if (!folders) return false;
            component = c + 1;
        } else if (byte < 0x20 || byte == 0x7F || byte == ':') {
            return false;
        }
    }
}

void FreeFileData(FileData* data) {
    delete[] data->bytes;
    data->bytes = nullptr;
    data->size = 0;
}

size_t ReadQuotedCopy(const uint8_t* data, size_t remaining, std::string* target) {
    size_t begin = 0, end = 0;
    if (!FindQuoted(data, remaining, &begin, &end)) return 0;
    const size_t length = KeptTextLength(data + begin, end - begin, QUOTED_TEXT_LIMIT);
    target->assign(reinterpret_cast<const char*>(data + begin), length);
    return end;
}

size_t ReadInteger(const uint8_t* data, size_t remaining, int32_t* target) {
    const size_t first = SkipUntil(data, remaining, IsDigit);
    if (first == remaining) return 0;
    const size_t length = RunLength(data + first, remaining - first, IsDigit);
    // Runs too large for 32 bits saturate at INT32_MAX rather than wrap, so an
    // absurd value stays an absurdly large one. Only the first DIGIT_RUN_LIMIT
    // digits count, as that is all a run can hold; the rest of the run is passed over.
    const size_t kept = length < DIGIT_RUN_LIMIT ? length : DIGIT_RUN_LIMIT;
    int64_t value = 0;
    for (size_t i = 0; i < kept; ++i) {
        value = value * 10 + (data[first + i] - '0');
        if (value > INT32_MAX) {
            value = INT32_MAX;
            break;
        }
    }
    *target = static_cast<int32_t>(value);
    return first + length;
}

size_t ReadNumber(const uint8_t* data, size_t remaining, float* target) {
    const size_t first = SkipUntil(data, remaining, [](uint8_t c) { return IsDigit(c) || c == '.'; });
    if (first == remaining) return 0;
    size_t length = 0;
    bool seenPoint = false;
    while (first + length < remaining) {
        const uint8_t c = data[first + length];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (!IsDigit(c)) {
            break;
        }
        ++length;
    }
    const char* text = reinterpret_cast<const char*>(data + first);
    const size_t kept = length < DIGIT_RUN_LIMIT ? length : DIGIT_RUN_LIMIT;
    float value = 0.0f;
    // from_chars ignores the locale: the point is always the decimal point.
    const std::from_chars_result result = std::from_chars(text, text + kept, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large for a float: the nearest finite one. Too small: zero.
        bool large = false;
        for (size_t i = 0; i < kept && text[i] != '.'; ++i) large = large || text[i] != '0';
        value = large ? FLT_MAX : 0.0f;
    } else if (result.ec != std::errc()) {
        value = 0.0f;  // a lone point
    }
    *target = value;
    return first + length;
}

namespace {

// The parse position and the records the entries go to.
struct Parse {
    const uint8_t* data;  // the whole file
    size_t size;          // bytes in data
    Settings* settings;
    Fighter* fighter1;
    Fighter* fighter2;
};

size_t ReadQuotedValue(const Parse& p, size_t value, std::string* target, bool* given = nullptr) {
    const size_t offset = ReadQuotedCopy(p.data + value, p.size - value, target);
    if (offset == 0) return value;  // no quote left: the unquoted word is read as a key
    if (given != nullptr) *given = true;
    return value + offset;
}

// An integer into an unsigned or signed field; the field keeps its value when
// no digit follows.
template <typename Field>
size_t ReadIntegerValue(const Parse& p, size_t value, Field* target) {
    int32_t read = 0;
    const size_t offset = ReadInteger(p.data + value, p.size - value, &read);
    if (offset == 0) return value;
    *target = static_cast<Field>(read);
    return value + offset;
}

size_t ReadTwoIntegers(const Parse& p, size_t value, uint32_t* first, uint32_t* second) {
    const size_t middle = ReadIntegerValue(p, value, first);
    return ReadIntegerValue(p, middle, second);
}

size_t ReadNumberValue(const Parse& p, size_t value, float* target) {
    const size_t offset = ReadNumber(p.data + value, p.size - value, target);
    return offset == 0 ? value : value + offset;
}

// Passes over the word of a yes/no or play-mode value.
size_t PassWord(const Parse& p, size_t value) {
    if (value >= p.size) return p.size;
    if (!IsNameChar(p.data[value])) return value + 1;
    const size_t run = RunLength(p.data + value, p.size - value, IsNameChar);
    const size_t end = value + run;
    return end < p.size ? end + 1 : p.size;
}

size_t ReadYesNo(const Parse& p, size_t value, int32_t* yes) {
    *yes = StartsWithIgnoringCase(p.data + value, p.size - value, "YES") ? 1 : 0;
    return PassWord(p, value);
}

size_t ReadPlayMode(const Parse& p, size_t value, PlayMode* target) {
    const uint8_t* word = p.data + value;
    const size_t length = p.size - value;
    if (StartsWithIgnoringCase(word, length, "CLIENT")) {
        *target = PLAYMODE_CLIENT;
    } else if (StartsWithIgnoringCase(word, length, "SERVER")) {
        *target = PLAYMODE_SERVER;
    } else if (StartsWithIgnoringCase(word, length, "LOCAL")) {
        *target = PLAYMODE_LOCAL;
    } else {
        *target = PLAYMODE_COMPUTER;
    }
    return PassWord(p, value);
}

// The names that hold a byte a key name cannot otherwise contain. The writer
// writes them, so the reader must take them whole.
constexpr const char* spacedKeyNames[] = {"OEM_102", "ABNT_C1", "ABNT_C2", "PREVTRA CK"};

size_t ReadKeyName(const Parse& p, size_t value, uint8_t* target) {
    const uint8_t* name = p.data + value;
    const size_t available = p.size - value;
    size_t length = 0;
    for (const char* spaced : spacedKeyNames) {
        const size_t spacedLength = std::strlen(spaced);
        if (StartsWithIgnoringCase(name, available, spaced) &&
            (spacedLength == available || !IsNameChar(name[spacedLength]))) {
            length = spacedLength;
            break;
        }
    }
    if (length == 0) length = RunLength(name, available, IsNameChar);
    const size_t resume = value + length < p.size ? value + length + 1 : p.size;
    if (length == 0) {
        // The writer writes an unbound key as an empty value.
        *target = 0;
        return resume;
    }
    // One byte past the longest name GetKeyCode still looks up is enough for it
    // to refuse the name as too long.
    char buffer[17];
    const size_t kept = length < sizeof(buffer) - 1 ? length : sizeof(buffer) - 1;
    std::memcpy(buffer, name, kept);
    buffer[kept] = '\0';
    GetKeyCode(buffer, target);
    return resume;
}

size_t ReadHostName(const Parse& p, size_t value, std::string* target) {
    const size_t length =
        // Hyphens belong to host names (game-box.lan); a name cut at one
        // would leave its tail to be read as a key.
        RunLength(p.data + value, p.size - value,
                  [](uint8_t c) { return IsNameChar(c) || c == '.' || c == '-'; });
    // Host names longer than a name buffer holds are cut; the rest of the run is passed over.
    target->assign(reinterpret_cast<const char*>(p.data + value),
                   length < HOST_NAME_LIMIT ? length : HOST_NAME_LIMIT);
    return value + length;
}

// Reads the value of the settings key `key` starting at `value`; gives where reading resumes.
size_t ReadValue(const Parse& p, const SettingKey& key, size_t value) {
    Settings* s = p.settings;
    switch (key.kind) {
        case SettingKind::Text:
            // PLAYERNAME alone tells "not given" from an empty name.
            return ReadQuotedValue(p, value, &(s->*key.text),
                                   key.text == &Settings::playerName ? &s->hasPlayerName : nullptr);
        case SettingKind::Integer:
            return key.flag != nullptr ? ReadIntegerValue(p, value, &(s->*key.flag))
                                       : ReadIntegerValue(p, value, &(s->*key.first));
        case SettingKind::Number: return ReadNumberValue(p, value, &(s->*key.number));
        case SettingKind::YesNo: {
            int32_t yes = 0;
            const size_t next = ReadYesNo(p, value, &yes);
            s->*key.flag = key.inverted ? !yes : yes;
            return next;
        }
        case SettingKind::KeyName: {
            if (key.binding == nullptr) return ReadKeyName(p, value, &(s->*key.key));
            Fighter* fighter = key.player == 1 ? p.fighter1 : p.fighter2;
            return ReadKeyName(p, value, &(fighter->keys.*key.binding));
        }
        case SettingKind::PlayMode: return ReadPlayMode(p, value, &s->playMode);
        case SettingKind::Port: {
            // No digits at all reads as port 0, not as the old port.
            int32_t port = 0;
            const size_t next = ReadIntegerValue(p, value, &port);
            s->localPort = static_cast<uint16_t>(port & 0xFFFF);
            return next;
        }
        case SettingKind::Pair: return ReadTwoIntegers(p, value, &(s->*key.first), &(s->*key.second));
        case SettingKind::HostName: return ReadHostName(p, value, &(s->*key.text));
    }
    return p.size;
}

}  // namespace

bool ParseSettingsData(const uint8_t* data, size_t size, Settings* s, Fighter* fighter1,
                       Fighter* fighter2) {
    lastError = ERROR_NONE;
    SetDefaultSettings(s, fighter1, fighter2);
    const Parse p{data, size, s, fighter1, fighter2};
    size_t pos = 0;
    while (pos < size) {
        pos += SkipUntil(data + pos, size - pos, IsNameChar);
        if (pos == size) break;
        const size_t keyLength =
            RunLength(data + pos, size - pos, [](uint8_t c) { return IsNameChar(c) || c == '_'; });
        const int index = FindKeyword(reinterpret_cast<const char*>(data + pos), keyLength);
        if (index < 0 || index >= SETTINGS_KEY_COUNT) {
            lastError = ERROR_SETTINGS_CORRUPTED;
            break;
        }
        // The one byte after the key separates it from its value, whatever it is.
        const size_t keyEnd = pos + keyLength;
        const size_t value = keyEnd < size ? keyEnd + 1 : size;
        pos = ReadValue(p, SettingsKeys[index], value);
    }
    return lastError == 0;
}

bool LoadSettings(Settings* s, Fighter* fighter1, Fighter* fighter2) {
    lastError = ERROR_NONE;
    FileData file;
    if (!ReadWholeFile("quelm.ini", &file)) {
        lastError = ERROR_FILE_OPEN;
        return false;
    }
    const bool ok = ParseSettingsData(file.bytes, file.size, s, fighter1, fighter2);
    FreeFileData(&file);
    return ok;
}
