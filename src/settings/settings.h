// The settings record, its file "quelm.ini" (reader and writer), the shared
// text scanners and the key names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Fighter;
struct KeyBindings;

// Who plays fighter 2.
using PlayMode = int32_t;
constexpr PlayMode PLAYMODE_CLIENT = -1;
constexpr PlayMode PLAYMODE_SERVER = -2;
constexpr PlayMode PLAYMODE_NONE = 0;
constexpr PlayMode PLAYMODE_LOCAL = 1;
constexpr PlayMode PLAYMODE_COMPUTER = 2;

struct Settings {
    PlayMode playMode;            // PLAYMODE
    uint32_t screenWidth;         // SCREEN_SIZE, pixels
    uint32_t screenHeight;        // SCREEN_SIZE, pixels
    uint32_t screenStartX;        // SCREEN_START, pixels on the desktop
    uint32_t screenStartY;        // SCREEN_START, pixels on the desktop
    int32_t bitsPerPixel;         // BITSPERPIXEL, kept for the file only
    uint32_t refreshRate;         // REFRESHRATE, kept for the file only
    uint8_t pauseKey;             // PAUSE, scan code
    uint8_t quitKey;              // QUIT, scan code
    float gravity;                // GRAVITY, play units per second
    float airControl;             // AIRCONTROL, units/s added per frame
    std::string player1Character; // PLAYER1, folder under "Characters"
    std::string player2Character; // PLAYER2
    std::string backgroundSound;  // BGSOUND, file under "Media"
    std::string serverName;       // SERVERNAME, host name or dotted IPv4
    bool hasPlayerName;           // PLAYERNAME given at all (none differs from "")
    std::string playerName;       // PLAYERNAME
    std::string backgroundImage;  // BACKGROUND, file name
    uint16_t localPort;           // LOCALPORT, TCP port
    int32_t windowed;             // FULLSCREEN inverted: non-zero is a window
    int32_t playSound;            // PLAYSOUND: 0 or 1
};
extern Settings settings;

// Clears every field (start-up zeroing).
void ClearSettings(Settings* s);
void SetDefaultSettings(Settings* s, Fighter* fighter1, Fighter* fighter2);

// False with lastError 12 (unreadable) or 14 (a word that is not a settings key).
bool LoadSettings(Settings* s, Fighter* fighter1, Fighter* fighter2);
// What LoadSettings does once the file is in memory: lastError 0, the defaults,
// then the entries of `data` (bounded by size). False with lastError 14.
bool ParseSettingsData(const uint8_t* data, size_t size, Settings* s, Fighter* fighter1,
                       Fighter* fighter2);
// Writes the whole file; reports its own failures in boxes.
void SaveSettings();
// The exact text SaveSettings writes (also what the demo content writes).
std::string BuildSettingsText(const Settings& s, const Fighter& fighter1, const Fighter& fighter2);

// --- The scanners shared with the character reader ---------------------------
bool IsLetter(uint8_t c);
bool IsDigit(uint8_t c);
bool IsNameChar(uint8_t c);
// Whether the `length` bytes at `data` begin with `word`, ASCII case ignored.
bool StartsWithIgnoringCase(const uint8_t* data, size_t length, const char* word);

constexpr int KEYWORD_COUNT = 56;
constexpr int SETTINGS_KEYWORD_COUNT = 36;
extern const char* const KeywordTable[KEYWORD_COUNT];
// The key keywords: player 1's nine from KEYWORD_PLAYER1_KEYS, then player 2's,
// each player's in the order of BindingFields.
constexpr int KEYWORD_PLAYER1_KEYS = 9;
constexpr int BINDING_COUNT = 9;
extern uint8_t KeyBindings::*const BindingFields[BINDING_COUNT];
// Index of the keyword equal to the word ignoring ASCII case, or -1.
int FindKeyword(const char* word, size_t length);

// Limits of the working buffers.
constexpr size_t QUOTED_TEXT_LIMIT = 511;
constexpr size_t DIGIT_RUN_LIMIT = 511;
constexpr size_t HOST_NAME_LIMIT = 63;

// A whole file; empty data with ok for a file of size 0.
struct FileData {
    uint8_t* bytes = nullptr;
    size_t size = 0;
};
bool ReadWholeFile(const char* path, FileData* data);
void FreeFileData(FileData* data);

// Each scanner reads from `data` with `remaining` bytes to the end and returns
// the offset where reading resumes, or 0 when it found nothing (target untouched).
size_t ReadQuotedCopy(const uint8_t* data, size_t remaining, std::string* target);
size_t ReadQuotedText(const uint8_t* data, size_t remaining, char* target, size_t targetSize);
size_t ReadInteger(const uint8_t* data, size_t remaining, int32_t* target);
size_t ReadNumber(const uint8_t* data, size_t remaining, float* target);

// --- Key names ---------------------------------------------------------------
// Name of each DirectInput scan code, or "" for a code without a name.
extern const char* const KeyNameTable[256];
// Stores the code named `name` (ASCII case ignored) in target; a box otherwise.
void GetKeyCode(const char* name, uint8_t* target);
