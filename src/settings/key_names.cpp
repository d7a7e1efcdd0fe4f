// The names of the DirectInput scan codes, as the settings file and the menu
// show them, and the lookup from a name back to its code.
#include "settings/settings.h"
#include "settings/text_scan.h"

#include "platform/platform.h"

namespace {

// Built from a list so that an unnamed code cannot be mistaken for a typo.
struct NamedCode {
    // An index into the 256 name slots; being one byte, it cannot reach past the last of them.
    uint8_t code;
    // Points at a string literal, which lives as long as the program, so the tables copy the
    // pointer and no text. A new name with a space or underscore must also go into spacedKeyNames
    // in settings_reader.cpp, or the reader stops at that byte and looks up only the part before
    // it.
    const char* name;
};

// Kept: the names quelm.ini files hold, "PREVTRA CK" with its space included;
// a saved file must read back as it was written.
constexpr NamedCode namedCodes[] = {
    {1, "ESCAPE"},        {2, "1"},           {3, "2"},           {4, "3"},
    {5, "4"},             {6, "5"},           {7, "6"},           {8, "7"},
    {9, "8"},             {10, "9"},          {11, "0"},          {12, "MINUS"},
    {13, "EQUALS"},       {14, "BACK"},       {15, "TAB"},        {16, "Q"},
    {17, "W"},            {18, "E"},          {19, "R"},          {20, "T"},
    {21, "Y"},            {22, "U"},          {23, "I"},          {24, "O"},
    {25, "P"},            {26, "LBRACKET"},   {27, "RBRACKET"},   {28, "RETURN"},
    {29, "LCONTROL"},     {30, "A"},          {31, "S"},          {32, "D"},
    {33, "F"},            {34, "G"},          {35, "H"},          {36, "J"},
    {37, "K"},            {38, "L"},          {39, "SEMICOLON"},  {40, "APOSTROPHE"},
    {41, "GRAVE"},        {42, "LSHIFT"},     {43, "BACKSLASH"},  {44, "Z"},
    {45, "X"},            {46, "C"},          {47, "V"},          {48, "B"},
    {49, "N"},            {50, "M"},          {51, "COMMA"},      {52, "PERIOD"},
    {53, "SLASH"},        {54, "RSHIFT"},     {55, "MULTIPLY"},   {56, "LMENU"},
    {57, "SPACE"},        {58, "CAPITAL"},    {59, "F1"},         {60, "F2"},
    {61, "F3"},           {62, "F4"},         {63, "F5"},         {64, "F6"},
    {65, "F7"},           {66, "F8"},         {67, "F9"},         {68, "F10"},
    {69, "NUMLOCK"},      {70, "SCROLL"},     {71, "NUMPAD7"},    {72, "NUMPAD8"},
    {73, "NUMPAD9"},      {74, "SUBTRACT"},   {75, "NUMPAD4"},    {76, "NUMPAD5"},
    {77, "NUMPAD6"},      {78, "ADD"},        {79, "NUMPAD1"},    {80, "NUMPAD2"},
    {81, "NUMPAD3"},      {82, "NUMPAD0"},    {83, "DECIMAL"},    {86, "OEM_102"},
    {87, "F11"},          {88, "F12"},        {100, "F13"},       {101, "F14"},
    {102, "F15"},         {112, "KANA"},      {115, "ABNT_C1"},   {121, "CONVERT"},
    {123, "NOCONVERT"},   {125, "YEN"},       {126, "ABNT_C2"},   {141, "NUMPADEQUALS"},
    {144, "PREVTRA CK"},  {145, "AT"},        {146, "COLON"},     {147, "UNDERLINE"},
    {148, "KANJI"},       {149, "STOP"},      {150, "AX"},        {151, "UNLABELED"},
    {153, "NEXTTRACK"},   {156, "NUMPADENTER"}, {157, "RCONTROL"}, {160, "MUTE"},
    {161, "CALCULATOR"},  {162, "PLAYPAUSE"}, {164, "MEDIASTOP"}, {174, "VOLUMEDOWN"},
    {176, "VOLUMEUP"},    {178, "WEBHOME"},   {179, "NUMPADCOMMA"}, {181, "DIVIDE"},
    {183, "SYSRQ"},       {184, "RMENU"},     {197, "PAUSE"},     {199, "HOME"},
    {200, "UP"},          {201, "PRIOR"},     {203, "LEFT"},      {205, "RIGHT"},
    {207, "END"},         {208, "DOWN"},      {209, "NEXT"},      {210, "INSERT"},
    {211, "DELETE"},      {219, "LWIN"},      {220, "RWIN"},      {221, "APPS"},
    {222, "POWER"},       {223, "SLEEP"},     {227, "WAKE"},      {229, "WEBSEARCH"},
    {230, "WEBFAVORITES"}, {231, "WEBREFRESH"}, {232, "WEBSTOP"}, {233, "WEBFORWARD"},
    {234, "WEBBACK"},     {235, "MYCOMPUTER"}, {236, "MAIL"},     {237, "MEDIASELECT"},
};
// Adding or dropping a row means changing this count too, so a row lost by accident stops the
// build.
static_assert(sizeof(namedCodes) / sizeof(namedCodes[0]) == 144, "144 keys have a name");

// Wraps the array because a C++ function cannot return a bare one, and BuildKeyNames has to return
// the whole table.
struct KeyNames {
    const char* names[256];
};

// Turns the short list into a table indexed by scan code, in two passes: every slot first gets "",
// then the listed codes overwrite theirs. {30, "A"} ends up in slot 30, while slot 84, which the
// list leaves out, keeps "".
constexpr KeyNames BuildKeyNames() {
    KeyNames table{};
    // The value-initialised table starts with null pointers. This pass makes each slot a readable
    // string, which GetKeyCode relies on when it looks at entry[0] without a null test.
    for (const char*& name : table.names) name = "";
    for (const NamedCode& entry : namedCodes) table.names[entry.code] = entry.name;
    return table;
}

// Worked out at compile time, so KeyNameTable below is filled from constants and is ready before
// any start-up code that runs in other source files.
constexpr KeyNames keyNames = BuildKeyNames();

// Names longer than this cannot be a key: the longest is 12 characters.
constexpr size_t KEY_NAME_LIMIT = 15;


}  // namespace

// The names live in a constexpr table; this array gives them the shape the rest
// of the game indexes.
#define KEY_NAME_ROW(n)                                                                    \
    keyNames.names[n + 0], keyNames.names[n + 1], keyNames.names[n + 2],                    \
        keyNames.names[n + 3], keyNames.names[n + 4], keyNames.names[n + 5],                \
        keyNames.names[n + 6], keyNames.names[n + 7], keyNames.names[n + 8],                \
        keyNames.names[n + 9], keyNames.names[n + 10], keyNames.names[n + 11],              \
        keyNames.names[n + 12], keyNames.names[n + 13], keyNames.names[n + 14],             \
        keyNames.names[n + 15]
// Sixteen rows of sixteen make the 256 slots. Each start must be 16 above the one before:
// KEY_NAME_ROW(144) covers codes 144 to 159, and a wrong start would shift names onto other codes.
const char* const KeyNameTable[256] = {
    KEY_NAME_ROW(0),   KEY_NAME_ROW(16),  KEY_NAME_ROW(32),  KEY_NAME_ROW(48),
    KEY_NAME_ROW(64),  KEY_NAME_ROW(80),  KEY_NAME_ROW(96),  KEY_NAME_ROW(112),
    KEY_NAME_ROW(128), KEY_NAME_ROW(144), KEY_NAME_ROW(160), KEY_NAME_ROW(176),
    KEY_NAME_ROW(192), KEY_NAME_ROW(208), KEY_NAME_ROW(224), KEY_NAME_ROW(240),
};
#undef KEY_NAME_ROW

// Looks the name up by trying the codes in ascending order, so the lowest code would win if two
// shared a name. The target is written only on a match; after either message box it still holds
// what the caller had there, which for the settings reader is the default or an earlier entry.
void GetKeyCode(const char* name, uint8_t* target) {
    // A null name goes on as an empty one, so the length loop has a terminator to find.
    if (name == nullptr) name = "";
    // Counting stops at 16, so a long name is not walked to its end. A name of 15 characters stops
    // at its terminator and passes; one of 20 stops at 16 and is refused. The 17-byte buffer in
    // ReadKeyName holds just enough to reach that 16.
    size_t length = 0;
    while (name[length] != '\0' && length <= KEY_NAME_LIMIT) ++length;
    if (length > KEY_NAME_LIMIT) {
        PlatMessageBox(nullptr, "Key name too long to be valid.", "GetKeyCode ERROR", MB_OK);
        return;
    }
    for (int code = 0; code < 256; ++code) {
        const char* entry = KeyNameTable[code];
        // Slots without a name are no candidates; otherwise an empty name would be compared with
        // "" and could be taken for code 0.
        if (entry[0] == '\0') continue;
        if (EqualsIgnoringCase(name, length, entry)) {
            *target = static_cast<uint8_t>(code);
            return;
        }
    }
    PlatMessageBox(nullptr, "Key name not found.", "GetKeyCode ERROR", MB_OK);
}
