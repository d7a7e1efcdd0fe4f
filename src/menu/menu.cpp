// The menu: main, controls, sound, video and network screens, one pass per
// idle turn of the menu phase.
#include "menu/menu.h"

#include <algorithm>

#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "shell/shell.h"

MenuScreen menuScreen = MenuScreen::Main;
int32_t menuSelection = 0;
uint32_t menuFlags = 0;
uint32_t selectedModeIndex = 0;
uint32_t previousModeIndex = 0;
char* controlsTitle = nullptr;
VideoScreenStart videoScreenStart = {0, 0};

MenuOutside DefaultMenuOutside() {
    return MenuOutside{DestroyWindowQS, CreateWindowQS, CreateDisplayDevice, RebindInput,
                       PlatMessageBox,  PlatPostQuitMessage, SaveSettings, DrawMenuText};
}

MenuOutside menuOutside = DefaultMenuOutside();

namespace {

constexpr uint8_t KEY_ESCAPE = 1;
constexpr uint8_t KEY_BACK = 14;
constexpr uint8_t KEY_RETURN = 28;
constexpr uint8_t KEY_UP = 200;
constexpr uint8_t KEY_DOWN = 208;

constexpr uint32_t COLOR_TITLE = 0xFFFF8080;
constexpr uint32_t COLOR_SELECTED = 0xFFFFFFFF;
constexpr uint32_t COLOR_ROW = 0xFFFF0000;
constexpr uint32_t COLOR_WAITING = 0xFFFFFF00;

constexpr int ROW_SPACING = 36;        // pixels
constexpr int COLUMN_GAP = 20;         // pixels from the centre line to either column
constexpr int MENU_AREA_HEIGHT = 480;  // pixels

// Digit of the controls title that names the fighter shown.
constexpr int TITLE_DIGIT = 7;

const char* const mainRows[8] = {"Start Game", "Player 1 Controls", "Player 2 Controls",
                                 "Sound", "Video", "Network", "Save Settings", "Exit"};
const char* const controlsRows[9] = {"Attack high", "Attack low", "Attack med", "Attack", "Taunt",
                                     "Right", "Left", "Down", "Up"};
const char* const videoRows[3] = {"Fullscreen", "Video Mode", "Apply Changes"};

// The menu area and its columns for one pass, in back-buffer pixels. Signed, so
// a window lower than the menu area puts the top above the window instead of
// wrapping round.
struct MenuLayout {
    int top;              // pixels: T, the menu area's top edge
    int bottom;           // pixels: B, the bottom of every text rectangle
    int width;            // pixels: W, the back buffer's width
    int leftColumnRight;  // pixels: right edge of the labels
    int rightColumnLeft;  // pixels: left edge of the values
};

// Halves rounded down, also below zero.
int FloorHalf(int64_t value) {
    return static_cast<int>(value >= 0 ? value / 2 : -((-value + 1) / 2));
}

// Far beyond any display; keeps a nonsense size from the file from
// overflowing the pixel arithmetic.
constexpr int64_t LAYOUT_SIZE_LIMIT = 1 << 20;

MenuLayout ComputeLayout() {
    const int64_t w = std::min<int64_t>(settings.screenWidth, LAYOUT_SIZE_LIMIT);
    const int64_t h = std::min<int64_t>(settings.screenHeight, LAYOUT_SIZE_LIMIT);
    MenuLayout layout;
    layout.top = FloorHalf(h - MENU_AREA_HEIGHT);
    layout.bottom = FloorHalf(h + MENU_AREA_HEIGHT);
    layout.width = static_cast<int>(w);
    layout.leftColumnRight = FloorHalf(w) - COLUMN_GAP;
    layout.rightColumnLeft = FloorHalf(w) + COLUMN_GAP;
    return layout;
}

// Modulo that stays in 0..count-1 for a selection one step below zero or more.
int32_t Wrap(int32_t value, int32_t count) { return ((value % count) + count) % count; }

bool Down(uint8_t code) { return KeyState[code] != 0; }
bool NewlyPressed(uint8_t code, uint32_t heldBit) { return Down(code) && !(menuFlags & heldBit); }

void DrawCentred(const MenuLayout& l, int top, uint32_t color, const char* text) {
    menuOutside.drawText(PlatRect{0, top, l.width, l.bottom}, DT_CENTER, color, "%s ", text);
}
void DrawLabel(const MenuLayout& l, int top, uint32_t color, const char* text) {
    menuOutside.drawText(PlatRect{0, top, l.leftColumnRight, l.bottom}, DT_RIGHT, color, "%s ",
                         text);
}
void DrawValue(const MenuLayout& l, int top, uint32_t color, const char* text) {
    menuOutside.drawText(PlatRect{l.rightColumnLeft, top, l.width, l.bottom}, DT_LEFT, color,
                         "%s ", text);
}

uint32_t RowColor(int32_t row) { return row == menuSelection ? COLOR_SELECTED : COLOR_ROW; }

void PostQuit() { menuOutside.postQuit(0); }

// Escape or Backspace pressed anew leaves any screen but the main one.
bool BackToMain() {
    if (NewlyPressed(KEY_ESCAPE, MENU_ESCAPE_HELD) || NewlyPressed(KEY_BACK, MENU_BACKSPACE_HELD)) {
        menuScreen = MenuScreen::Main;
        menuSelection = 0;
        return true;
    }
    return false;
}

Fighter& ShownFighter() {
    return (controlsTitle != nullptr && controlsTitle[TITLE_DIGIT] == '2') ? fighter2 : fighter1;
}

void SetTitleDigit(char digit) {
    if (controlsTitle != nullptr) controlsTitle[TITLE_DIGIT] = digit;
}

uint8_t* BindingOfRow(KeyBindings& keys, int32_t row) {
    uint8_t* const members[9] = {&keys.attackHigh, &keys.attackLow, &keys.attackMed,
                                 &keys.attack,     &keys.taunt,     &keys.right,
                                 &keys.left,       &keys.down,      &keys.up};
    return members[row];
}

bool HasModes() { return displayModeList.count > 0 && displayModeList.modes != nullptr; }

// Opening the video screen: the choice starts as the form and mode in use.
void OpenVideoScreen() {
    if (settings.windowed == 0) {
        menuFlags |= MENU_FULLSCREEN_CHOICE;
        menuFlags &= ~MENU_WAS_WINDOWED;
    } else {
        menuFlags &= ~MENU_FULLSCREEN_CHOICE;
        menuFlags |= MENU_WAS_WINDOWED;
    }
    uint32_t found = 0;
    if (HasModes()) {
        for (uint32_t i = 0; i < displayModeList.count; ++i) {
            if (displayModeList.modes[i].width == settings.screenWidth &&
                displayModeList.modes[i].height == settings.screenHeight) {
                found = i;
                break;
            }
        }
    }
    selectedModeIndex = found;
    previousModeIndex = found;
    videoScreenStart = VideoScreenStart{settings.screenWidth, settings.screenHeight};
    menuScreen = MenuScreen::Video;
}

void RunMainScreen(const MenuLayout& l) {
    menuSelection &= 7;

    PlatFontBegin(menuFont);
    DrawCentred(l, l.top + 45, COLOR_TITLE, "MAIN MENU");
    for (int32_t row = 0; row < 8; ++row) {
        DrawCentred(l, l.top + 105 + ROW_SPACING * row, RowColor(row), mainRows[row]);
    }
    PlatFontEnd(menuFont);

    if (NewlyPressed(KEY_ESCAPE, MENU_ESCAPE_HELD)) PostQuit();
    if (!NewlyPressed(KEY_RETURN, MENU_RETURN_HELD)) return;
    switch (menuSelection) {
        case 0: menuRunning = 0; break;
        case 1: SetTitleDigit('1'); menuScreen = MenuScreen::Controls; break;
        case 2: SetTitleDigit('2'); menuScreen = MenuScreen::Controls; break;
        case 3: menuScreen = MenuScreen::Sound; break;
        case 4: OpenVideoScreen(); break;
        case 5: menuScreen = MenuScreen::Network; break;
        case 6: menuOutside.saveSettings(); break;
        case 7: PostQuit(); break;
    }
    menuSelection = 0;
}

// While waiting, every named key that is down is taken in code order, so the
// highest one stays bound; Return only on a press after the one that started
// the wait.
void TakeKeyToBind(KeyBindings& keys) {
    for (int code = 0; code < 256; ++code) {
        if (KeyState[code] == 0) continue;
        if (code == KEY_ESCAPE) {
            menuFlags &= ~MENU_WAITING_FOR_KEY;
            continue;
        }
        if (code == KEY_RETURN) {
            if (menuFlags & MENU_RETURN_HELD) continue;
        } else if (KeyNameTable[code] == nullptr || KeyNameTable[code][0] == '\0') {
            continue;
        }
        *BindingOfRow(keys, menuSelection) = static_cast<uint8_t>(code);
        // Clearing these lets the held-bit update act on a bound arrow, so
        // binding Up or Down also moves the selection.
        menuFlags &= ~(MENU_WAITING_FOR_KEY | MENU_UP_HELD | MENU_DOWN_HELD | MENU_BACKSPACE_HELD);
    }
}

void RunControlsScreen(const MenuLayout& l) {
    menuSelection = Wrap(menuSelection, 9);
    KeyBindings& keys = ShownFighter().keys;
    const bool waiting = (menuFlags & MENU_WAITING_FOR_KEY) != 0;
    auto color = [&](int32_t row) {
        if (row != menuSelection) return COLOR_ROW;
        return waiting ? COLOR_WAITING : COLOR_SELECTED;
    };

    PlatFontBegin(menuFont);
    DrawCentred(l, l.top + 30, COLOR_TITLE,
                controlsTitle != nullptr ? controlsTitle : "PLAYER 1 CONTROLS");
    for (int32_t row = 0; row < 9; ++row) {
        DrawLabel(l, l.top + 90 + ROW_SPACING * row, color(row), controlsRows[row]);
    }
    for (int32_t row = 0; row < 9; ++row) {
        const char* name = KeyNameTable[*BindingOfRow(keys, row)];
        DrawValue(l, l.top + 90 + ROW_SPACING * row, color(row), name != nullptr ? name : "");
    }
    PlatFontEnd(menuFont);

    if (waiting) {
        TakeKeyToBind(keys);
        return;
    }
    if (BackToMain()) return;
    if (NewlyPressed(KEY_RETURN, MENU_RETURN_HELD)) menuFlags |= MENU_WAITING_FOR_KEY;
}

void RunSoundScreen(const MenuLayout& l) {
    menuSelection = 0;

    PlatFontBegin(menuFont);
    DrawCentred(l, l.top + 130, COLOR_TITLE, "SOUND");
    DrawLabel(l, l.top + 290, COLOR_SELECTED, "Sound");
    DrawValue(l, l.top + 290, COLOR_SELECTED, settings.playSound != 0 ? "ON" : "OFF");
    PlatFontEnd(menuFont);

    if (BackToMain()) return;
    if (NewlyPressed(KEY_UP, MENU_UP_HELD) || NewlyPressed(KEY_DOWN, MENU_DOWN_HELD) ||
        NewlyPressed(KEY_RETURN, MENU_RETURN_HELD)) {
        settings.playSound = settings.playSound == 0 ? 1 : 0;
    }
}

// Sets the window form and size that the next window is made with.
void UseMode(bool windowed, uint32_t modeIndex, bool previous) {
    settings.windowed = windowed ? 1 : 0;
    if (HasModes() && modeIndex < displayModeList.count) {
        settings.screenWidth = displayModeList.modes[modeIndex].width;
        settings.screenHeight = displayModeList.modes[modeIndex].height;
    } else if (previous) {
        settings.screenWidth = videoScreenStart.width;
        settings.screenHeight = videoScreenStart.height;
    }
    // With no list and the new mode, the size in use stays: only the form changes.
}

// The index the device is made for: a list entry, or a search by SCREEN_SIZE
// when the list has none.
int DeviceModeIndex(uint32_t modeIndex) {
    return (HasModes() && modeIndex < displayModeList.count) ? static_cast<int>(modeIndex) : -1;
}

void DestroyWindowReported() {
    if (!menuOutside.destroyWindow(&appWindow)) {
        menuOutside.messageBox(nullptr, "Could not destroy window.", "Memory leak", MB_OK);
    }
}

void Fatal(const char* text) {
    menuOutside.messageBox(nullptr, text, "FATAL ERROR", MB_OK);
    PostQuit();
}

// False when even the previous mode could not be made: the program is to end
// and the pass stops at once.
bool ApplyChanges() {
    const bool wasWindowed = (menuFlags & MENU_WAS_WINDOWED) != 0;

    DestroyWindowReported();
    UseMode((menuFlags & MENU_FULLSCREEN_CHOICE) == 0, selectedModeIndex, false);
    menuOutside.messageBox(nullptr, "about to call CreateWindowQS", "notice", MB_OK);

    uint32_t modeIndex = selectedModeIndex;
    if (!menuOutside.createWindow(&appWindow)) {
        menuOutside.messageBox(nullptr, "Could not create window.\nUsing previous window mode.",
                               "Window Creation", MB_OK);
        UseMode(wasWindowed, previousModeIndex, true);
        if (!menuOutside.createWindow(&appWindow)) {
            Fatal("Could not create window with previous mode.");
            return false;
        }
        modeIndex = previousModeIndex;
    }

    if (!menuOutside.createDevice(DeviceModeIndex(modeIndex), appWindow.window)) {
        menuOutside.messageBox(nullptr, "Could not create D3D device.\nUsing previous window mode.",
                               "D3D device Creation", MB_OK);
        DestroyWindowReported();
        UseMode(wasWindowed, previousModeIndex, true);
        if (!menuOutside.createWindow(&appWindow)) {
            Fatal("Could not create window with previous mode.");
            return false;
        }
        if (!menuOutside.createDevice(DeviceModeIndex(previousModeIndex), appWindow.window)) {
            Fatal("Could not create D3D device with previous mode.");
            return false;
        }
    }
    // The keyboard and mouse were bound to the window just destroyed.
    menuOutside.rebindInput();
    return true;
}

bool RunVideoScreen(const MenuLayout& l) {
    menuSelection = Wrap(menuSelection, 3);

    PlatFontBegin(menuFont);
    DrawCentred(l, l.top + 130, COLOR_TITLE, "VIDEO");
    for (int32_t row = 0; row < 3; ++row) {
        DrawLabel(l, l.top + 220 + ROW_SPACING * row, RowColor(row), videoRows[row]);
    }
    DrawValue(l, l.top + 220, RowColor(0), (menuFlags & MENU_FULLSCREEN_CHOICE) ? "YES" : "NO");
    if (HasModes() && selectedModeIndex < displayModeList.count) {
        const PlatDisplayMode& mode = displayModeList.modes[selectedModeIndex];
        const PlatRect rect{l.rightColumnLeft, l.top + 220 + ROW_SPACING, l.width, l.bottom};
        menuOutside.drawText(rect, DT_LEFT, RowColor(1), "%ix%i ", static_cast<int>(mode.width),
                             static_cast<int>(mode.height));
    }
    PlatFontEnd(menuFont);

    if (BackToMain()) return true;
    if (!NewlyPressed(KEY_RETURN, MENU_RETURN_HELD)) return true;
    switch (menuSelection) {
        case 0: menuFlags ^= MENU_FULLSCREEN_CHOICE; break;
        case 1:
            if (HasModes()) selectedModeIndex = (selectedModeIndex + 1) % displayModeList.count;
            break;
        case 2: return ApplyChanges();
    }
    return true;
}

void RunNetworkScreen(const MenuLayout& l) {
    menuSelection = Wrap(menuSelection, 3);

    PlatFontBegin(menuFont);
    DrawCentred(l, l.top + 60, COLOR_TITLE, "NETWORK");
    PlatFontEnd(menuFont);

    BackToMain();
}

void UpdateHeldBit(uint8_t code, uint32_t bit) {
    if (Down(code)) {
        menuFlags |= bit;
    } else {
        menuFlags &= ~bit;
    }
}

// Arrows move the selection once per press; the others only remember the press.
void UpdateHeldBits() {
    if (NewlyPressed(KEY_UP, MENU_UP_HELD)) --menuSelection;
    if (NewlyPressed(KEY_DOWN, MENU_DOWN_HELD)) ++menuSelection;
    UpdateHeldBit(KEY_UP, MENU_UP_HELD);
    UpdateHeldBit(KEY_DOWN, MENU_DOWN_HELD);
    UpdateHeldBit(KEY_ESCAPE, MENU_ESCAPE_HELD);
    UpdateHeldBit(KEY_BACK, MENU_BACKSPACE_HELD);
    UpdateHeldBit(KEY_RETURN, MENU_RETURN_HELD);
}

}  // namespace

void ResetMenuState() {
    menuScreen = MenuScreen::Main;
    menuSelection = 0;
    menuFlags = 0;
    selectedModeIndex = 0;
    previousModeIndex = 0;
    videoScreenStart = VideoScreenStart{0, 0};
    menuOutside = DefaultMenuOutside();
}

void RunMenuPass() {
    PlatClear(device, 0xFF000000);
    PlatBeginScene(device);

    const MenuLayout layout = ComputeLayout();
    bool goOn = true;
    switch (menuScreen) {
        case MenuScreen::Main: RunMainScreen(layout); break;
        case MenuScreen::Controls: RunControlsScreen(layout); break;
        case MenuScreen::Sound: RunSoundScreen(layout); break;
        case MenuScreen::Video: goOn = RunVideoScreen(layout); break;
        case MenuScreen::Network: RunNetworkScreen(layout); break;
    }
    if (!goOn) return;

    PlatEndScene(device);
    PlatPresent(device);
    UpdateHeldBits();
}

void RunMenu() {
    if (!ReadKeyboard()) return;
    RunMenuPass();
}
