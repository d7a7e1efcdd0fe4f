// Writes the settings and both fighters' keys back into "quelm.ini".
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "match/match_state.h"
#include "platform/platform.h"
#include "settings/settings.h"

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
[[gnu::format(printf, 2, 3)]] bool AppendText(TextBuffer* buffer, const char* format, ...) {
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

bool AppendBindings(TextBuffer* buffer, int player, const KeyBindings& keys) {
    const int first = KEYWORD_PLAYER1_KEYS + (player - 1) * BINDING_COUNT;
    for (int i = 0; i < BINDING_COUNT; ++i) {
        if (!AppendText(buffer, "%s=%s\r\n", KeywordTable[first + i], KeyName(keys.*BindingFields[i]))) {
            return false;
        }
    }
    return true;
}

// The 36 lines in keyword order; false when the buffer could not grow.
bool BuildText(TextBuffer* buffer, const Settings& s, const Fighter& fighter1,
               const Fighter& fighter2) {
    // Sizes and the refresh rate are unsigned: %u keeps a huge value from being
    // written as a negative number, which would read back as a different one.
    return AppendText(buffer, "BACKGROUND=\"%s\"\r\n", s.backgroundImage.c_str()) &&
           AppendText(buffer, "BGSOUND=\"%s\"\r\n", s.backgroundSound.c_str()) &&
           AppendText(buffer, "BITSPERPIXEL=%d\r\n", s.bitsPerPixel) &&
           AppendText(buffer, "PLAYER1=\"%s\"\r\n", s.player1Character.c_str()) &&
           AppendText(buffer, "PLAYER2=\"%s\"\r\n", s.player2Character.c_str()) &&
           AppendText(buffer, "AIRCONTROL=%f\r\n", static_cast<double>(s.airControl)) &&
           AppendText(buffer, "FULLSCREEN=%s\r\n", s.windowed != 0 ? "no" : "yes") &&
           AppendText(buffer, "GRAVITY=%f\r\n", static_cast<double>(s.gravity)) &&
           AppendText(buffer, "PAUSE=%s\r\n", KeyName(s.pauseKey)) &&
           AppendBindings(buffer, 1, fighter1.keys) && AppendBindings(buffer, 2, fighter2.keys) &&
           AppendText(buffer, "QUIT=%s\r\n", KeyName(s.quitKey)) &&
           AppendText(buffer, "LOCALPORT=%i\r\n", static_cast<int>(s.localPort)) &&
           AppendText(buffer, "PLAYSOUND=%s\r\n", s.playSound != 0 ? "yes" : "no") &&
           AppendText(buffer, "PLAYERNAME=\"%s\"\r\n", s.hasPlayerName ? s.playerName.c_str() : "") &&
           AppendText(buffer, "PLAYMODE=%s\r\n", PlayModeWord(s.playMode)) &&
           AppendText(buffer, "REFRESHRATE=%u\r\n", s.refreshRate) &&
           AppendText(buffer, "SCREEN_SIZE=%ux%u\r\n", s.screenWidth, s.screenHeight) &&
           AppendText(buffer, "SCREEN_START=%ux%u\r\n", s.screenStartX, s.screenStartY) &&
           AppendText(buffer, "SERVERNAME=%s", s.serverName.c_str());
}

bool NewTextBuffer(TextBuffer* buffer) {
    buffer->text = new (std::nothrow) char[INITIAL_CAPACITY];
    buffer->capacity = buffer->text != nullptr ? INITIAL_CAPACITY : 0;
    buffer->length = 0;
    if (buffer->text != nullptr) buffer->text[0] = '\0';
    return buffer->text != nullptr;
}

constexpr const char* SETTINGS_FILE = "quelm.ini";
// Written whole and flushed before it takes the settings file's place, so a
// failed save never leaves the player without their settings.
constexpr const char* NEW_SETTINGS_FILE = "quelm.ini.new";

}  // namespace

std::string BuildSettingsText(const Settings& s, const Fighter& fighter1, const Fighter& fighter2) {
    TextBuffer buffer;
    std::string text;
    if (NewTextBuffer(&buffer) && BuildText(&buffer, s, fighter1, fighter2)) {
        text.assign(buffer.text, buffer.length);
    }
    delete[] buffer.text;
    return text;
}

void SaveSettings() {
    TextBuffer buffer;
    if (!NewTextBuffer(&buffer) || !BuildText(&buffer, settings, fighter1, fighter2)) {
        delete[] buffer.text;
        PlatPostQuitMessage(0);
        return;
    }
    PlatFile* file = PlatCreateFileWrite(NEW_SETTINGS_FILE);
    if (file == nullptr) {
        PlatMessageBox(nullptr, "Could not create \"quelm.ini\".", "SaveSettings", MB_OK);
        delete[] buffer.text;
        return;
    }
    bool written = PlatWriteFile(file, buffer.text, buffer.length);
    written = PlatFlushFile(file) && written;
    written = PlatCloseFile(file) && written;
    written = written && PlatReplaceFile(NEW_SETTINGS_FILE, SETTINGS_FILE);
    if (!written) {
        PlatDeleteFile(NEW_SETTINGS_FILE);
        PlatMessageBox(nullptr, "Could not write \"quelm.ini\".", "SaveSettings", MB_OK);
    }
    delete[] buffer.text;
}
