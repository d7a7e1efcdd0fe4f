// Reads "quelm.ini" with the shared text scanners (text_scan.h).
#include <cstring>

#include "settings/settings.h"
#include "settings/text_scan.h"
#include "shell/errors.h"

namespace {

// The parse position and the records the entries go to.
struct Parse {
    const uint8_t* data;  // the whole file
    size_t size;          // bytes in data
    Settings* settings;
    KeyBindings* player1;
    KeyBindings* player2;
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
            KeyBindings* keys = key.player == 1 ? p.player1 : p.player2;
            return ReadKeyName(p, value, &(keys->*key.binding));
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

bool ParseSettingsData(const uint8_t* data, size_t size, Settings* s, KeyBindings* player1,
                       KeyBindings* player2) {
    lastError = ERROR_NONE;
    SetDefaultSettings(s, player1, player2);
    const Parse p{data, size, s, player1, player2};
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

bool LoadSettings(Settings* s, KeyBindings* player1, KeyBindings* player2) {
    lastError = ERROR_NONE;
    FileData file;
    if (!ReadWholeFile("quelm.ini", &file)) {
        lastError = ERROR_FILE_OPEN;
        return false;
    }
    const bool ok = ParseSettingsData(file.bytes, file.size, s, player1, player2);
    FreeFileData(&file);
    return ok;
}
