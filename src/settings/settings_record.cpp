// The one settings record, its defaults and the table of its keys.
#include <initializer_list>

#include "settings/settings.h"
#include "settings/text_scan.h"

// Holds the program's settings record, the values it starts from, and the table that ties each key
// of "quelm.ini" to the field it fills. Small constexpr builders make the table's rows, each
// setting just the member pointers that its kind uses, and the reader follows those pointers to
// store a value. Row order carries meaning: the reader indexes the table by keyword number, and
// BindingKey computes a row from a player and a binding. Static assertions check both orders, so a
// misplaced row fails the build.
Settings settings;

namespace {

constexpr SettingKey Text(const char* name, std::string Settings::*field) {
    SettingKey k{name, SettingKind::Text};
    k.text = field;
    return k;
}
// Uses flag, the int32_t pointer that YesNo also uses. For an Integer, ReadValue takes a non-null
// flag to mean a signed field and otherwise goes to first.
constexpr SettingKey SignedInteger(const char* name, int32_t Settings::*field) {
    SettingKey k{name, SettingKind::Integer};
    k.flag = field;
    return k;
}
// Leaves flag null, which is how ReadValue knows to store through first.
constexpr SettingKey UnsignedInteger(const char* name, uint32_t Settings::*field) {
    SettingKey k{name, SettingKind::Integer};
    k.first = field;
    return k;
}
constexpr SettingKey Number(const char* name, float Settings::*field) {
    SettingKey k{name, SettingKind::Number};
    k.number = field;
    return k;
}
// With inverted set, the stored value is the opposite of the word: FULLSCREEN=yes reads as 1 and
// stores 0 in windowed.
constexpr SettingKey YesNo(const char* name, int32_t Settings::*field, bool inverted) {
    SettingKey k{name, SettingKind::YesNo};
    k.flag = field;
    k.inverted = inverted;
    return k;
}
// A key kept in the settings record itself. Its binding stays null, and ReadValue tests that to
// tell it from a fighter's key.
constexpr SettingKey Key(const char* name, uint8_t Settings::*field) {
    SettingKey k{name, SettingKind::KeyName};
    k.key = field;
    return k;
}
// The field pointer is relative to a KeyBindings; player says which of the two records given to
// the reader it applies to.
constexpr SettingKey Binding(const char* name, int player, uint8_t KeyBindings::*field) {
    SettingKey k{name, SettingKind::KeyName};
    k.player = player;
    k.binding = field;
    return k;
}
// The order of the pointers is the order in the file: 640x480 puts 640 in first and 480 in second.
constexpr SettingKey Pair(const char* name, uint32_t Settings::*first, uint32_t Settings::*second) {
    SettingKey k{name, SettingKind::Pair};
    k.first = first;
    k.second = second;
    return k;
}
// Fills a string field as Text does, but the kind makes the reader take an unquoted run of
// characters.
constexpr SettingKey HostName(const char* name, std::string Settings::*field) {
    SettingKey k{name, SettingKind::HostName};
    k.text = field;
    return k;
}
// For kinds whose field ReadValue names directly. The 16-bit localPort, for one, fits none of the
// pointer types in SettingKey.
constexpr SettingKey Other(const char* name, SettingKind kind) { return SettingKey{name, kind}; }

// A comparison that can run at compile time, which strcmp cannot; it minds case.
constexpr bool SameWord(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // Equal only if both words ended together. "PLAYER1" against "PLAYER1_UP" stops at the
    // terminator and '_', which differ.
    return *a == *b;
}

}  // namespace

// The argument becomes both text and number, so it must be a bare digit: QUELM_BINDINGS(2) starts
// with "PLAYER2_ATTACKHIGH" for player 2. The nine rows keep the order of KeyBindings, which
// BindingKey's row number counts on.
#define QUELM_BINDINGS(n)                                                       \
    Binding("PLAYER" #n "_ATTACKHIGH", n, &KeyBindings::attackHigh),            \
        Binding("PLAYER" #n "_ATTACKLOW", n, &KeyBindings::attackLow),          \
        Binding("PLAYER" #n "_ATTACKMED", n, &KeyBindings::attackMed),          \
        Binding("PLAYER" #n "_ATTACK", n, &KeyBindings::attack),                \
        Binding("PLAYER" #n "_TAUNT", n, &KeyBindings::taunt),                  \
        Binding("PLAYER" #n "_RIGHT", n, &KeyBindings::right),                  \
        Binding("PLAYER" #n "_LEFT", n, &KeyBindings::left),                    \
        Binding("PLAYER" #n "_DOWN", n, &KeyBindings::down),                    \
        Binding("PLAYER" #n "_UP", n, &KeyBindings::up)

// A new key needs its keyword at the same place in KeywordTable and a higher SETTINGS_KEY_COUNT. A
// row too few would leave a null name at the end, which the check below cannot read at compile
// time, so the build stops.
constexpr SettingKey SettingsKeys[SETTINGS_KEY_COUNT] = {
    Text("BACKGROUND", &Settings::backgroundImage),
    Text("BGSOUND", &Settings::backgroundSound),
    SignedInteger("BITSPERPIXEL", &Settings::bitsPerPixel),
    Text("PLAYER1", &Settings::player1Character),
    Text("PLAYER2", &Settings::player2Character),
    Number("AIRCONTROL", &Settings::airControl),
    YesNo("FULLSCREEN", &Settings::windowed, true),
    Number("GRAVITY", &Settings::gravity),
    Key("PAUSE", &Settings::pauseKey),
    QUELM_BINDINGS(1),
    QUELM_BINDINGS(2),
    Key("QUIT", &Settings::quitKey),
    Other("LOCALPORT", SettingKind::Port),
    YesNo("PLAYSOUND", &Settings::playSound, false),
    Text("PLAYERNAME", &Settings::playerName),
    Other("PLAYMODE", SettingKind::PlayMode),
    UnsignedInteger("REFRESHRATE", &Settings::refreshRate),
    Pair("SCREEN_SIZE", &Settings::screenWidth, &Settings::screenHeight),
    Pair("SCREEN_START", &Settings::screenStartX, &Settings::screenStartY),
    HostName("SERVERNAME", &Settings::serverName),
};
#undef QUELM_BINDINGS

// The reader finds a key by its keyword index: the two tables must agree.
constexpr bool KeywordsMatchKeys() {
    // Only the first 36 keywords are compared; the reader refuses a higher index as not being a
    // settings key.
    for (int i = 0; i < SETTINGS_KEY_COUNT; ++i) {
        if (!SameWord(KeywordTable[i], SettingsKeys[i].name)) return false;
    }
    return true;
}
static_assert(KeywordsMatchKeys(), "the first keywords are the settings keys, in table order");

// Each fighter's nine bindings stand together in the table, player 1's first.
constexpr int FIRST_BINDING_KEY = 9;
// Checks rows 9, 18 and 26: the first binding of each player and the last of player 2. A key added
// before the bindings moves them and needs a new FIRST_BINDING_KEY.
static_assert(SettingsKeys[FIRST_BINDING_KEY].player == 1 &&
                  SettingsKeys[FIRST_BINDING_KEY + BINDING_COUNT].player == 2 &&
                  SettingsKeys[FIRST_BINDING_KEY + 2 * BINDING_COUNT - 1].binding == &KeyBindings::up,
              "the bindings follow PAUSE, player 1's then player 2's");

// BindingKey(2, 8) is row 9 + 9 + 8 = 26, PLAYER2_UP. Any player other than 2 counts as player 1,
// and row must be 0 to 8, as it is not checked here.
const SettingKey& BindingKey(int player, int row) {
    return SettingsKeys[FIRST_BINDING_KEY + (player == 2 ? BINDING_COUNT : 0) + row];
}

void ClearSettings(Settings* s) { *s = Settings{}; }

// Runs before the file's entries are applied, so a key absent from the file keeps the value set
// here. The player name and hasPlayerName are not touched and keep what they held before.
void SetDefaultSettings(Settings* s, KeyBindings* player1, KeyBindings* player2) {
    // Outlasts a read only when the file has no PLAYMODE entry, because ReadPlayMode turns each
    // word it does not know into PLAYMODE_COMPUTER.
    s->playMode = PLAYMODE_NONE;
    s->screenWidth = 640;
    s->screenHeight = 480;
    s->screenStartX = 100;
    s->screenStartY = 100;
    s->bitsPerPixel = 8;
    s->refreshRate = 60;
    s->pauseKey = 80;  // NUMPAD2
    s->quitKey = 27;   // RBRACKET
    s->gravity = 2.45f;
    s->airControl = 0.5f;
    s->player1Character = "Strider";
    s->player2Character = "Ken";
    s->backgroundSound = "strider.wav";
    s->serverName = "";
    s->backgroundImage = "background.bmp";
    s->localPort = 12000;
    // A window, which the file expresses as FULLSCREEN=no.
    s->windowed = 1;
    s->playSound = 1;
    // The taunt stays as it is: unbound (0) unless the file binds it.
    for (KeyBindings* player : {player1, player2}) {
        // Both fighters get the same codes, so they differ only once the file binds them apart.
        // Neither pointer may be null.
        KeyBindings& keys = *player;
        keys.attackHigh = 3;  // "2"
        keys.attackLow = 1;   // ESCAPE
        keys.attackMed = 2;   // "1"
        keys.attack = 16;     // Q
        keys.right = 68;      // F10
        keys.left = 65;       // F7
        keys.down = 83;       // DECIMAL
        keys.up = 87;         // F11
    }
}
