// Reads "netplay.ini", line by line, with the shared text scanners.
#include "settings/netplay_settings.h"

#include <cstdio>

#include "settings/text_scan.h"

// Turns the text of "netplay.ini" into a settings record, all or nothing. LoadNetplaySettings
// fetches the file and passes its bytes to ParseNetplayData, which cuts them into lines and checks
// key, equals sign and value in that order. Values collect in a local record that reaches the
// caller only after the last line has passed, so one bad line leaves the caller with the defaults.
// Every refusal goes through Refuse, which adds the line number to the message.
NetplaySettings netplaySettings;

namespace {

constexpr size_t SHOWN_WORD_LIMIT = 32;  // characters of a refused word quoted back

// Lines are cut at '\n' only, so a file with Windows line ends leaves a '\r' on each line;
// counting it as blank lets it drop off with the trailing spaces.
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r'; }

// A word quoted back in an error: printable ASCII only, cut when long.
std::string Shown(const uint8_t* word, size_t length) {
    std::string shown;
    for (size_t i = 0; i < length && i < SHOWN_WORD_LIMIT; ++i)
        shown += (word[i] >= 0x20 && word[i] < 0x7F) ? static_cast<char>(word[i]) : '?';
    // A word of 40 characters comes out as its first 32 and three dots.
    if (length > SHOWN_WORD_LIMIT) shown += "...";
    return shown;
}

// Gives false so that the parser can report and leave in one return statement. The caller may pass
// a null error when it wants no message.
bool Refuse(std::string* error, int line, const std::string& what) {
    if (error) *error = "netplay.ini, line " + std::to_string(line) + ": " + what;
    return false;
}

// The words point into the file's bytes and have no terminator, so their length travels with them.
bool Is(const uint8_t* word, size_t length, const char* name) {
    return EqualsIgnoringCase(reinterpret_cast<const char*>(word), length, name);
}

// yes or no; false for any other word.
bool ReadYesNo(const uint8_t* word, size_t length, bool* target) {
    if (Is(word, length, "YES")) {
        *target = true;
        return true;
    }
    if (Is(word, length, "NO")) {
        *target = false;
        return true;
    }
    return false;
}

}  // namespace

bool ParseNetplayData(const uint8_t* data, size_t size, NetplaySettings* out, std::string* error) {
    *out = NetplaySettings{};
    NetplaySettings read;
    // One flag for each key, at the index chosen below: 0 ROLLBACK, 1 INPUTDELAY, 2 UDP. A fourth
    // key needs a larger array, its own value branch and a place in the error texts.
    bool seen[3] = {};
    size_t pos = 0;
    int line = 0;
    while (pos < size) {
        // Empty lines count too, so the number in a message matches what an editor shows.
        ++line;
        const size_t lineLength = SkipUntil(data + pos, size - pos, [](uint8_t c) { return c == '\n'; });
        const uint8_t* text = data + pos;
        // Steps over the '\n' as well, unless the last line ends without one. "UDP=no\n" has a
        // line length of 6 and moves pos from 0 to 7; left on the '\n', the loop would find an
        // empty line there forever.
        pos += lineLength < size - pos ? lineLength + 1 : lineLength;

        size_t at = RunLength(text, lineLength, IsBlank);
        if (at == lineLength) continue;  // an empty line
        const size_t keyLength = RunLength(text + at, lineLength - at, IsNameChar);
        const uint8_t* key = text + at;
        at += keyLength;
        int index = -1;
        if (Is(key, keyLength, "ROLLBACK")) index = 0;
        else if (Is(key, keyLength, "INPUTDELAY")) index = 1;
        else if (Is(key, keyLength, "UDP")) index = 2;
        if (index < 0) {
            const size_t wordLength =
                keyLength > 0 ? keyLength
                              : SkipUntil(text + at, lineLength - at, [](uint8_t c) { return IsBlank(c) || c == '='; });
            // A line such as "=5" has no word before the equals sign. At least one byte is shown,
            // so the message quotes "=" and not an empty word; that byte exists because blank
            // lines were passed over above.
            const size_t shownLength = wordLength > 0 ? wordLength : 1;
            return Refuse(error, line, "unknown word \"" + Shown(key, shownLength) +
                                           "\" (the keys are ROLLBACK, INPUTDELAY and UDP)");
        }
        if (seen[index]) return Refuse(error, line, Shown(key, keyLength) + " is given twice");
        seen[index] = true;

        at += RunLength(text + at, lineLength - at, IsBlank);
        if (at == lineLength || text[at] != '=')
            return Refuse(error, line, Shown(key, keyLength) + " has no \"=\" and value");
        ++at;
        at += RunLength(text + at, lineLength - at, IsBlank);
        const uint8_t* value = text + at;
        const size_t valueLength = RunLength(value, lineLength - at, IsNameChar);
        at += valueLength;
        // Only blanks may follow the value. In "UDP=no way" the value ends at 6 and rest stops at
        // 7, short of the line length 10, so the line is refused.
        const size_t rest = at + RunLength(text + at, lineLength - at, IsBlank);
        // For the message, the value runs to the last byte that is not blank, so "no way" is
        // quoted whole and not just "no".
        size_t valueEnd = lineLength;
        while (valueEnd > at - valueLength && IsBlank(text[valueEnd - 1])) --valueEnd;
        const std::string shownValue = Shown(value, valueEnd - (at - valueLength));
        bool ok = valueLength > 0 && rest == lineLength;
        if (ok && index == 0) ok = ReadYesNo(value, valueLength, &read.rollback);
        if (ok && index == 2) ok = ReadYesNo(value, valueLength, &read.udp);
        // A delay is exactly one digit: "8" passes, "9" is above the limit, and "08" is refused
        // for its length.
        if (ok && index == 1) {
            if (Is(value, valueLength, "AUTO")) {
                read.autoDelay = true;
                // With auto the delay still holds a usable number, the default of 2.
                read.inputDelay = NETPLAY_DEFAULT_DELAY;
            } else if (valueLength == 1 && value[0] >= '0' && value[0] - '0' <= NETPLAY_MAX_DELAY) {
                read.autoDelay = false;
                read.inputDelay = value[0] - '0';
            } else {
                ok = false;
            }
        }
        if (!ok) {
            // The 0 to 8 is written out here, so it must change together with NETPLAY_MAX_DELAY.
            const char* wanted = index == 1 ? "a number of frames 0 to 8, or auto" : "yes or no";
            return Refuse(error, line, "unknown value \"" + shownValue + "\" for " +
                                           Shown(key, keyLength) + " (" + wanted + ")");
        }
    }
    *out = read;
    // Removes any message left in the string from an earlier call.
    if (error) error->clear();
    return true;
}

bool LoadNetplaySettings(NetplaySettings* out, std::string* error) {
    FileData file;
    if (!ReadWholeFile("netplay.ini", &file)) {
        // The file is optional: none is the defaults.
        *out = NetplaySettings{};
        if (error) error->clear();
        return true;
    }
    // The result is kept until the bytes are freed, so both outcomes release the file. Nothing in
    // out or error points into it: the quoted words were copied.
    const bool ok = ParseNetplayData(file.bytes, file.size, out, error);
    FreeFileData(&file);
    return ok;
}
