// The settings record, its file "quelm.ini" (reader and writer) and the key
// names. The text scanners the reader shares with the character reader are
// in text_scan.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Nine scan codes, in the settings file's order.
struct KeyBindings {
    uint8_t attackHigh, attackLow, attackMed, attack, taunt, right, left, down, up;

    bool operator==(const KeyBindings&) const = default;
};
static_assert(sizeof(KeyBindings) == 9, "nine one-byte codes");

// Who plays fighter 2.
using PlayMode = int32_t;
constexpr PlayMode PLAYMODE_CLIENT = -1;
constexpr PlayMode PLAYMODE_SERVER = -2;
constexpr PlayMode PLAYMODE_NONE = 0;
constexpr PlayMode PLAYMODE_LOCAL = 1;
constexpr PlayMode PLAYMODE_COMPUTER = 2;

// Every setting of "quelm.ini". Cleared at start-up (all zero and empty),
// then the defaults and the file's entries (LoadSettings); the menu changes
// sound and video, and Save Settings writes it back. Main thread; the
// connection thread reads PLAYERNAME, PLAYER1 and PLAYSOUND while
// it runs, when nothing writes them.
struct Settings {
    PlayMode playMode = PLAYMODE_NONE;  // PLAYMODE
    uint32_t screenWidth = 0;           // SCREEN_SIZE, pixels
    uint32_t screenHeight = 0;          // SCREEN_SIZE, pixels
    uint32_t screenStartX = 0;          // SCREEN_START, pixels on the desktop
    uint32_t screenStartY = 0;          // SCREEN_START, pixels on the desktop
    int32_t bitsPerPixel = 0;           // BITSPERPIXEL, kept for the file only
    uint32_t refreshRate = 0;           // REFRESHRATE, kept for the file only
    uint8_t pauseKey = 0;               // PAUSE, scan code
    uint8_t quitKey = 0;                // QUIT, scan code
    float gravity = 0.0f;               // GRAVITY, play units per second
    float airControl = 0.0f;            // AIRCONTROL, units/s added per frame
    std::string player1Character;       // PLAYER1, folder under "Characters"
    std::string player2Character;       // PLAYER2
    std::string backgroundSound;        // BGSOUND, file under "Media"
    std::string serverName;             // SERVERNAME, host name or dotted IPv4
    bool hasPlayerName = false;         // PLAYERNAME given at all (none differs from "")
    std::string playerName;             // PLAYERNAME
    std::string backgroundImage;        // BACKGROUND, file name
    uint16_t localPort = 0;             // LOCALPORT, TCP port
    int32_t windowed = 0;               // FULLSCREEN inverted: non-zero is a window
    int32_t playSound = 0;              // PLAYSOUND: 0 or 1
};
extern Settings settings;

// Clears every field (start-up zeroing).
void ClearSettings(Settings* s);
// Both players' keys are written where `player1` and `player2` point (the
// fighters' own bindings in the game).
void SetDefaultSettings(Settings* s, KeyBindings* player1, KeyBindings* player2);

// False with lastError 12 (unreadable) or 14 (a word that is not a settings key).
bool LoadSettings(Settings* s, KeyBindings* player1, KeyBindings* player2);
// What LoadSettings does once the file is in memory: lastError 0, the defaults,
// then the entries of `data` (bounded by size). False with lastError 14.
bool ParseSettingsData(const uint8_t* data, size_t size, Settings* s, KeyBindings* player1,
                       KeyBindings* player2);
// Writes the whole file; reports its own failures in boxes.
void SaveSettings();
// The exact text SaveSettings writes (also what the demo content writes).
std::string BuildSettingsText(const Settings& s, const KeyBindings& player1,
                              const KeyBindings& player2);

// --- The settings keys -------------------------------------------------------
// How a key's value is written and read.
enum class SettingKind {
    Text,      // "quoted"
    Integer,   // digits
    Number,    // digits with a point
    YesNo,     // yes or no
    KeyName,   // a name of KeyNameTable
    PlayMode,  // client, server, local or anything else
    Port,      // digits, 16 bits
    Pair,      // WIDTHxHEIGHT
    HostName,  // letters, digits and dots, unquoted
};

// One key of "quelm.ini" and the field it fills. The table of the 36, in the
// order Save Settings writes them, drives the reader, the writer and the
// controls screen's rows; exactly one field pointer fits the kind.
struct SettingKey {
    const char* name;  // as written in the file
    SettingKind kind;
    std::string Settings::*text = nullptr;   // Text, HostName
    int32_t Settings::*flag = nullptr;       // YesNo (inverted: FULLSCREEN), signed Integer
    bool inverted = false;                   // YesNo: "yes" stores 0
    uint32_t Settings::*first = nullptr;     // unsigned Integer, Pair
    uint32_t Settings::*second = nullptr;    // Pair
    float Settings::*number = nullptr;       // Number
    uint8_t Settings::*key = nullptr;        // KeyName of the settings (PAUSE, QUIT)
    int player = 0;                          // KeyName of a fighter's binding: 1 or 2
    uint8_t KeyBindings::*binding = nullptr; // that binding
};
constexpr int SETTINGS_KEY_COUNT = 36;
constexpr int BINDING_COUNT = 9;
extern const SettingKey SettingsKeys[SETTINGS_KEY_COUNT];
// The key of the table for fighter `player`'s (1 or 2) binding number `row`
// (0 attack high .. 8 up, in file order): the controls screen lists its rows so.
const SettingKey& BindingKey(int player, int row);

// Characters of a SERVERNAME kept (a host name buffer's worth).
constexpr size_t HOST_NAME_LIMIT = 63;

// --- Key names ---------------------------------------------------------------
// Name of each DirectInput scan code, or "" for a code without a name.
extern const char* const KeyNameTable[256];
// Stores the code named `name` (ASCII case ignored) in target; a box otherwise.
void GetKeyCode(const char* name, uint8_t* target);
