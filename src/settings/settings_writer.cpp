// Writes the settings and both fighters' keys back into "quelm.ini".
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "match/match_state.h"
#include "platform/platform.h"
#include "settings/settings.h"

// The format checks follow the printf the program calls: on Windows mingw's
// own (C99 formats such as %zu), which GCC knows as gnu_printf there.
#ifdef __MINGW_PRINTF_FORMAT
#define PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define PRINTF_FORMAT printf
#endif

namespace {

// A growing NUL-terminated text.
struct TextBuffer {
    char* text;       // capacity bytes, NUL-terminated
    size_t capacity;  // bytes
    size_t length;    // bytes before the NUL
};

constexpr size_t INITIAL_CAPACITY = 2048;  // bytes
constexpr size_t GROWTH_STEP = 1024;       // bytes
constexpr size_t LINE_ROOM = 256;          // bytes kept free before each line

bool Reserve(TextBuffer* buffer, size_t capacity) {
    char* grown = new (std::nothrow) char[capacity];
    if (grown == nullptr) return false;
    std::memcpy(grown, buffer->text, buffer->length + 1);
    delete[] buffer->text;
    buffer->text = grown;
    buffer->capacity = capacity;
    return true;
}

// Appends one formatted line; false when the buffer could not grow.
[[gnu::format(PRINTF_FORMAT, 2, 3)]] bool AppendText(TextBuffer* buffer, const char* format, ...) {
    if (buffer->capacity < buffer->length + LINE_ROOM &&
        !Reserve(buffer, buffer->capacity + GROWTH_STEP)) {
        return false;
    }
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
        va_end(args);
        return false;
    }
    // A long quoted value may not fit the room kept free: grow in the same steps
    // until the whole line does.
    size_t capacity = buffer->capacity;
    while (capacity < buffer->length + static_cast<size_t>(needed) + 1) capacity += GROWTH_STEP;
    if (capacity != buffer->capacity && !Reserve(buffer, capacity)) {
        va_end(args);
        return false;
    }
    std::vsnprintf(buffer->text + buffer->length, buffer->capacity - buffer->length, format, args);
    va_end(args);
    buffer->length += static_cast<size_t>(needed);
    return true;
}

const char* KeyName(uint8_t code) { return KeyNameTable[code]; }

const char* PlayModeWord(PlayMode mode) {
    if (mode == PLAYMODE_CLIENT) return "client";
    if (mode < 0) return "server";
    if (mode == PLAYMODE_LOCAL) return "local";
    return "";
}

// One "KEY=value" line; the last line of the file has no line end.
bool AppendKey(TextBuffer* buffer, const SettingKey& key, const Settings& s,
               const KeyBindings& player1, const KeyBindings& player2, const char* end) {
    const char* name = key.name;
    switch (key.kind) {
        case SettingKind::Text: {
            // PLAYERNAME not given at all is written empty, as it reads back.
            const bool given = key.text != &Settings::playerName || s.hasPlayerName;
            return AppendText(buffer, "%s=\"%s\"%s", name, given ? (s.*key.text).c_str() : "", end);
        }
        case SettingKind::Integer:
            // Unsigned values are written unsigned: a huge value must not come
            // out negative, which would read back as another number.
            return key.flag != nullptr ? AppendText(buffer, "%s=%d%s", name, s.*key.flag, end)
                                       : AppendText(buffer, "%s=%u%s", name, s.*key.first, end);
        case SettingKind::Number:
            return AppendText(buffer, "%s=%f%s", name, static_cast<double>(s.*key.number), end);
        case SettingKind::YesNo: {
            const bool yes = (s.*key.flag != 0) != key.inverted;
            return AppendText(buffer, "%s=%s%s", name, yes ? "yes" : "no", end);
        }
        case SettingKind::KeyName: {
            const uint8_t code = key.binding == nullptr
                                     ? s.*key.key
                                     : (key.player == 1 ? player1 : player2).*key.binding;
            return AppendText(buffer, "%s=%s%s", name, KeyName(code), end);
        }
        case SettingKind::PlayMode:
            return AppendText(buffer, "%s=%s%s", name, PlayModeWord(s.playMode), end);
        case SettingKind::Port:
            return AppendText(buffer, "%s=%i%s", name, static_cast<int>(s.localPort), end);
        case SettingKind::Pair:
            return AppendText(buffer, "%s=%ux%u%s", name, s.*key.first, s.*key.second, end);
        case SettingKind::HostName:
            return AppendText(buffer, "%s=%s%s", name, (s.*key.text).c_str(), end);
    }
    return false;
}

// The 36 lines in table order; false when the buffer could not grow.
bool BuildText(TextBuffer* buffer, const Settings& s, const KeyBindings& player1,
               const KeyBindings& player2) {
    for (int i = 0; i < SETTINGS_KEY_COUNT; ++i) {
        const char* end = i + 1 < SETTINGS_KEY_COUNT ? "\r\n" : "";
        if (!AppendKey(buffer, SettingsKeys[i], s, player1, player2, end)) return false;
    }
    return true;
}

bool NewTextBuffer(TextBuffer* buffer) {
    buffer->text = new (std::nothrow) char[INITIAL_CAPACITY];
    buffer->capacity = buffer->text != nullptr ? INITIAL_CAPACITY : 0;
    buffer->length = 0;
    if (buffer->text != nullptr) buffer->text[0] = '\0';
    return buffer->text != nullptr;
}

// Written whole and flushed before it takes the old file's place, so a failed
// save never leaves the player without their settings.
constexpr const char* SETTINGS_FILE = "quelm.ini";

}  // namespace

std::string BuildSettingsText(const Settings& s, const KeyBindings& player1,
                              const KeyBindings& player2) {
    TextBuffer buffer;
    std::string text;
    if (NewTextBuffer(&buffer) && BuildText(&buffer, s, player1, player2)) {
        text.assign(buffer.text, buffer.length);
    }
    delete[] buffer.text;
    return text;
}

void SaveSettings() {
    TextBuffer buffer;
    if (!NewTextBuffer(&buffer) || !BuildText(&buffer, settings, fighter1.keys, fighter2.keys)) {
        delete[] buffer.text;
        PlatPostQuitMessage(0);
        return;
    }
    // Refused also when quelm.ini is read-only: the player meant it to stay.
    PlatFile* file = PlatCreateReplacement(SETTINGS_FILE);
    if (file == nullptr) {
        PlatMessageBox(nullptr, "Could not create \"quelm.ini\".", "SaveSettings", MB_OK);
        delete[] buffer.text;
        return;
    }
    bool written = PlatWriteFile(file, buffer.text, buffer.length);
    if (written) {
        written = PlatCommitReplacement(file);
    } else {
        PlatCloseFile(file);
    }
    if (!written) PlatMessageBox(nullptr, "Could not write \"quelm.ini\".", "SaveSettings", MB_OK);
    delete[] buffer.text;
}
