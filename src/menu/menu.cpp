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

Menu menu;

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

// The network screen shows only its title (the settings file holds the rest),
// yet the arrows still move among three unseen rows, as they always have.
constexpr int32_t NETWORK_ROW_COUNT = 3;

// Digit of the controls title that names the fighter shown.
constexpr int TITLE_DIGIT = 7;

const char* const mainRows[MAIN_ROW_COUNT] = {"Start Game", "Player 1 Controls",
                                              "Player 2 Controls", "Sound", "Video", "Network",
                                              "Save Settings", "Exit"};
// In the order of the settings file's binding keys (BindingKey).
const char* const controlsRows[BINDING_COUNT] = {"Attack high", "Attack low", "Attack med",
                                                 "Attack", "Taunt", "Right", "Left", "Down", "Up"};
const char* const videoRows[VIDEO_ROW_COUNT] = {"Fullscreen", "Video Mode", "Apply Changes"};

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

bool Down(uint8_t code) { return input.keyState[code] != 0; }
bool NewlyPressed(uint8_t code, uint32_t heldBit) { return Down(code) && !(menu.flags & heldBit); }

void DrawCentred(const MenuLayout& l, int top, uint32_t color, const char* text) {
    DrawMenuText(PlatRect{0, top, l.width, l.bottom}, DT_CENTER, color, "%s ", text);
}
void DrawLabel(const MenuLayout& l, int top, uint32_t color, const char* text) {
    DrawMenuText(PlatRect{0, top, l.leftColumnRight, l.bottom}, DT_RIGHT, color, "%s ", text);
}
void DrawValue(const MenuLayout& l, int top, uint32_t color, const char* text) {
    DrawMenuText(PlatRect{l.rightColumnLeft, top, l.width, l.bottom}, DT_LEFT, color, "%s ", text);
}

uint32_t RowColor(int32_t row) { return row == menu.selection ? COLOR_SELECTED : COLOR_ROW; }

void PostQuit() { PlatPostQuitMessage(0); }

// Escape or Backspace pressed anew leaves any screen but the main one.
bool BackToMain() {
    if (NewlyPressed(KEY_ESCAPE, MENU_ESCAPE_HELD) || NewlyPressed(KEY_BACK, MENU_BACKSPACE_HELD)) {
        menu.screen = MenuScreen::Main;
        menu.selection = 0;
        return true;
    }
    return false;
}

Fighter& ShownFighter() {
    return menu.controlsTitle[TITLE_DIGIT] == '2' ? fighter2 : fighter1;
}

void SetTitleDigit(char digit) {
    menu.controlsTitle[TITLE_DIGIT] = digit;
}

uint8_t* BindingOfRow(KeyBindings& keys, int32_t row) { return &(keys.*BindingKey(1, row).binding); }

bool HasModes() { return graphics.displayModeList.count > 0 && graphics.displayModeList.modes != nullptr; }

// Opening the video screen: the choice starts as the form and mode in use.
void OpenVideoScreen() {
    if (settings.windowed == 0) {
        menu.flags |= MENU_FULLSCREEN_CHOICE;
        menu.flags &= ~MENU_WAS_WINDOWED;
    } else {
        menu.flags &= ~MENU_FULLSCREEN_CHOICE;
        menu.flags |= MENU_WAS_WINDOWED;
    }
    uint32_t found = 0;
    if (HasModes()) {
        for (uint32_t i = 0; i < graphics.displayModeList.count; ++i) {
            if (graphics.displayModeList.modes[i].width == settings.screenWidth &&
                graphics.displayModeList.modes[i].height == settings.screenHeight) {
                found = i;
                break;
            }
        }
    }
    menu.selectedModeIndex = found;
    menu.previousModeIndex = found;
    menu.videoScreenStart = VideoScreenStart{settings.screenWidth, settings.screenHeight};
    menu.screen = MenuScreen::Video;
}

// --- Drawing: the picture of the menu as it stands --------------------------

void DrawMainScreen(const MenuLayout& l) {
    DrawCentred(l, l.top + 45, COLOR_TITLE, "MAIN MENU");
    for (int32_t row = 0; row < MAIN_ROW_COUNT; ++row) {
        DrawCentred(l, l.top + 105 + ROW_SPACING * row, RowColor(row), mainRows[row]);
    }
}

void DrawControlsScreen(const MenuLayout& l) {
    KeyBindings& keys = ShownFighter().keys;
    const bool waiting = (menu.flags & MENU_WAITING_FOR_KEY) != 0;
    auto color = [&](int32_t row) {
        if (row != menu.selection) return COLOR_ROW;
        return waiting ? COLOR_WAITING : COLOR_SELECTED;
    };
    DrawCentred(l, l.top + 30, COLOR_TITLE, menu.controlsTitle);
    for (int32_t row = 0; row < BINDING_COUNT; ++row) {
        DrawLabel(l, l.top + 90 + ROW_SPACING * row, color(row), controlsRows[row]);
    }
    for (int32_t row = 0; row < BINDING_COUNT; ++row) {
        const char* name = KeyNameTable[*BindingOfRow(keys, row)];
        DrawValue(l, l.top + 90 + ROW_SPACING * row, color(row), name != nullptr ? name : "");
    }
}

void DrawSoundScreen(const MenuLayout& l) {
    DrawCentred(l, l.top + 130, COLOR_TITLE, "SOUND");
    DrawLabel(l, l.top + 290, COLOR_SELECTED, "Sound");
    DrawValue(l, l.top + 290, COLOR_SELECTED, settings.playSound != 0 ? "ON" : "OFF");
}

void DrawVideoScreen(const MenuLayout& l) {
    DrawCentred(l, l.top + 130, COLOR_TITLE, "VIDEO");
    for (int32_t row = 0; row < VIDEO_ROW_COUNT; ++row) {
        DrawLabel(l, l.top + 220 + ROW_SPACING * row, RowColor(row), videoRows[row]);
    }
    DrawValue(l, l.top + 220, RowColor(ROW_FULLSCREEN),
              (menu.flags & MENU_FULLSCREEN_CHOICE) ? "YES" : "NO");
    if (HasModes() && menu.selectedModeIndex < graphics.displayModeList.count) {
        const PlatDisplayMode& mode = graphics.displayModeList.modes[menu.selectedModeIndex];
        const PlatRect rect{l.rightColumnLeft, l.top + 220 + ROW_SPACING, l.width, l.bottom};
        DrawMenuText(rect, DT_LEFT, RowColor(ROW_VIDEO_MODE), "%ix%i ",
                     static_cast<int>(mode.width), static_cast<int>(mode.height));
    }
}

void DrawNetworkScreen(const MenuLayout& l) { DrawCentred(l, l.top + 60, COLOR_TITLE, "NETWORK"); }

// Clears, draws the current screen and presents it.
void DrawMenu() {
    const MenuLayout layout = ComputeLayout();
    PlatClear(graphics.device, 0xFF000000);
    PlatBeginScene(graphics.device);
    PlatFontBegin(graphics.menuFont);
    switch (menu.screen) {
        case MenuScreen::Main: DrawMainScreen(layout); break;
        case MenuScreen::Controls: DrawControlsScreen(layout); break;
        case MenuScreen::Sound: DrawSoundScreen(layout); break;
        case MenuScreen::Video: DrawVideoScreen(layout); break;
        case MenuScreen::Network: DrawNetworkScreen(layout); break;
    }
    PlatFontEnd(graphics.menuFont);
    PlatEndScene(graphics.device);
    PlatPresent(graphics.device);
}

// --- The keys of each screen ---------------------------------------------------

void MainScreenKeys() {
    if (NewlyPressed(KEY_ESCAPE, MENU_ESCAPE_HELD)) PostQuit();
    if (!NewlyPressed(KEY_RETURN, MENU_RETURN_HELD)) return;
    switch (menu.selection) {
        case ROW_START_GAME: menuRunning = 0; break;
        case ROW_PLAYER1_CONTROLS: SetTitleDigit('1'); menu.screen = MenuScreen::Controls; break;
        case ROW_PLAYER2_CONTROLS: SetTitleDigit('2'); menu.screen = MenuScreen::Controls; break;
        case ROW_SOUND: menu.screen = MenuScreen::Sound; break;
        case ROW_VIDEO: OpenVideoScreen(); break;
        case ROW_NETWORK: menu.screen = MenuScreen::Network; break;
        case ROW_SAVE_SETTINGS: SaveSettings(); break;
        case ROW_EXIT: PostQuit(); break;
    }
    menu.selection = 0;
}

// While waiting, every named key that is down is taken in code order, so the
// highest one stays bound; Return only on a press after the one that started
// the wait.
void TakeKeyToBind(KeyBindings& keys) {
    for (int code = 0; code < 256; ++code) {
        if (input.keyState[code] == 0) continue;
        if (code == KEY_ESCAPE) {
            menu.flags &= ~MENU_WAITING_FOR_KEY;
            continue;
        }
        if (code == KEY_RETURN) {
            if (menu.flags & MENU_RETURN_HELD) continue;
        } else if (KeyNameTable[code] == nullptr || KeyNameTable[code][0] == '\0') {
            continue;
        }
        *BindingOfRow(keys, menu.selection) = static_cast<uint8_t>(code);
        // Clearing these lets the held-bit update act on a bound arrow, so
        // binding Up or Down also moves the selection.
        menu.flags &= ~(MENU_WAITING_FOR_KEY | MENU_UP_HELD | MENU_DOWN_HELD | MENU_BACKSPACE_HELD);
    }
}

void ControlsScreenKeys() {
    if (menu.flags & MENU_WAITING_FOR_KEY) {
        TakeKeyToBind(ShownFighter().keys);
        return;
    }
    // Going back ends the pass: a Return in the same pass would start a wait
    // for a key that the main screen would carry and never end.
    if (BackToMain()) return;
    if (NewlyPressed(KEY_RETURN, MENU_RETURN_HELD)) menu.flags |= MENU_WAITING_FOR_KEY;
}

// The back rule, then the switch: Escape and Return in one pass do both.
void SoundScreenKeys() {
    BackToMain();
    if (NewlyPressed(KEY_UP, MENU_UP_HELD) || NewlyPressed(KEY_DOWN, MENU_DOWN_HELD) ||
        NewlyPressed(KEY_RETURN, MENU_RETURN_HELD)) {
        settings.playSound = settings.playSound == 0 ? 1 : 0;
    }
}

// Sets the window form and size that the next window is made with.
void UseMode(bool windowed, uint32_t modeIndex, bool previous) {
    settings.windowed = windowed ? 1 : 0;
    if (HasModes() && modeIndex < graphics.displayModeList.count) {
        settings.screenWidth = graphics.displayModeList.modes[modeIndex].width;
        settings.screenHeight = graphics.displayModeList.modes[modeIndex].height;
    } else if (previous) {
        settings.screenWidth = menu.videoScreenStart.width;
        settings.screenHeight = menu.videoScreenStart.height;
    }
    // With no list and the new mode, the size in use stays: only the form changes.
}

// The index the device is made for: a list entry, or a search by SCREEN_SIZE
// when the list has none.
int DeviceModeIndex(uint32_t modeIndex) {
    return (HasModes() && modeIndex < graphics.displayModeList.count) ? static_cast<int>(modeIndex) : -1;
}

void DestroyWindowReported() {
    if (!DestroyWindowQS(&graphics.appWindow)) {
        PlatMessageBox(nullptr, "Could not destroy window.", "Memory leak", MB_OK);
    }
}

void Fatal(const char* text) {
    PlatMessageBox(nullptr, text, "FATAL ERROR", MB_OK);
    PostQuit();
}

// False when even the previous mode could not be made: the program is to end
// and the pass stops at once.
bool ApplyChanges() {
    const bool wasWindowed = (menu.flags & MENU_WAS_WINDOWED) != 0;

    DestroyWindowReported();
    UseMode((menu.flags & MENU_FULLSCREEN_CHOICE) == 0, menu.selectedModeIndex, false);
    // The notice before the new window is made is the game's own, and players
    // know to expect it: it stays.
    PlatMessageBox(nullptr, "about to call CreateWindowQS", "notice", MB_OK);

    uint32_t modeIndex = menu.selectedModeIndex;
    if (!CreateWindowQS(&graphics.appWindow)) {
        PlatMessageBox(nullptr, "Could not create window.\nUsing previous window mode.",
                               "Window Creation", MB_OK);
        UseMode(wasWindowed, menu.previousModeIndex, true);
        if (!CreateWindowQS(&graphics.appWindow)) {
            Fatal("Could not create window with previous mode.");
            return false;
        }
        modeIndex = menu.previousModeIndex;
    }

    if (!CreateDisplayDevice(DeviceModeIndex(modeIndex), graphics.appWindow.window)) {
        PlatMessageBox(nullptr, "Could not create D3D device.\nUsing previous window mode.",
                               "D3D device Creation", MB_OK);
        DestroyWindowReported();
        UseMode(wasWindowed, menu.previousModeIndex, true);
        if (!CreateWindowQS(&graphics.appWindow)) {
            Fatal("Could not create window with previous mode.");
            return false;
        }
        if (!CreateDisplayDevice(DeviceModeIndex(menu.previousModeIndex), graphics.appWindow.window)) {
            Fatal("Could not create D3D device with previous mode.");
            return false;
        }
    }
    // The keyboard and mouse were bound to the window just destroyed.
    RebindInput();
    return true;
}

// False when the program is to end (a failed mode change).
bool VideoScreenKeys() {
    if (BackToMain()) return true;
    if (!NewlyPressed(KEY_RETURN, MENU_RETURN_HELD)) return true;
    switch (menu.selection) {
        case ROW_FULLSCREEN: menu.flags ^= MENU_FULLSCREEN_CHOICE; break;
        case ROW_VIDEO_MODE:
            if (HasModes()) {
                menu.selectedModeIndex =
                    (menu.selectedModeIndex + 1) % graphics.displayModeList.count;
            }
            break;
        case ROW_APPLY_CHANGES: return ApplyChanges();
    }
    return true;
}

// False when the program is to end and the pass stops at once.
bool ScreenKeys() {
    switch (menu.screen) {
        case MenuScreen::Main: MainScreenKeys(); break;
        case MenuScreen::Controls: ControlsScreenKeys(); break;
        case MenuScreen::Sound: SoundScreenKeys(); break;
        case MenuScreen::Video: return VideoScreenKeys();
        case MenuScreen::Network: BackToMain(); break;
    }
    return true;
}

void UpdateHeldBit(uint8_t code, uint32_t bit) {
    if (Down(code)) {
        menu.flags |= bit;
    } else {
        menu.flags &= ~bit;
    }
}

// Arrows move the selection once per press; the others only remember the press.
void UpdateHeldBits() {
    if (NewlyPressed(KEY_UP, MENU_UP_HELD)) --menu.selection;
    if (NewlyPressed(KEY_DOWN, MENU_DOWN_HELD)) ++menu.selection;
    UpdateHeldBit(KEY_UP, MENU_UP_HELD);
    UpdateHeldBit(KEY_DOWN, MENU_DOWN_HELD);
    UpdateHeldBit(KEY_ESCAPE, MENU_ESCAPE_HELD);
    UpdateHeldBit(KEY_BACK, MENU_BACKSPACE_HELD);
    UpdateHeldBit(KEY_RETURN, MENU_RETURN_HELD);
}


MenuPicture PictureNow() {
    MenuPicture p{};
    p.screen = menu.screen;
    p.selection = menu.selection;
    p.shownFlags = menu.flags & (MENU_WAITING_FOR_KEY | MENU_FULLSCREEN_CHOICE);
    p.titleDigit = menu.controlsTitle[TITLE_DIGIT];
    p.shownKeys = ShownFighter().keys;
    p.playSound = settings.playSound;
    p.selectedModeIndex = menu.selectedModeIndex;
    if (HasModes() && menu.selectedModeIndex < graphics.displayModeList.count)
        p.selectedMode = graphics.displayModeList.modes[menu.selectedModeIndex];
    p.width = settings.screenWidth;
    p.height = settings.screenHeight;
    p.device = graphics.device;
    p.window = graphics.appWindow.window;
    p.font = graphics.menuFont;
    return p;
}

// Each screen keeps its selection among its rows.
void KeepSelectionInRange() {
    switch (menu.screen) {
        case MenuScreen::Main: menu.selection &= MAIN_ROW_COUNT - 1; break;  // wraps by its low bits
        case MenuScreen::Controls: menu.selection = Wrap(menu.selection, BINDING_COUNT); break;
        case MenuScreen::Sound: menu.selection = 0; break;
        case MenuScreen::Video: menu.selection = Wrap(menu.selection, VIDEO_ROW_COUNT); break;
        case MenuScreen::Network: menu.selection = Wrap(menu.selection, NETWORK_ROW_COUNT); break;
    }
}

}  // namespace

void RunMenuPass() {
    KeepSelectionInRange();
    if (!ScreenKeys()) {
        menu.hasPicture = false;
        return;
    }
    UpdateHeldBits();
    // What this pass's keys did is drawn in this very pass; a picture equal to
    // the one on screen is not drawn again, so an idle menu only reads keys.
    KeepSelectionInRange();
    const MenuPicture picture = PictureNow();
    if (menu.hasPicture && picture == menu.onScreen && !graphics.repaint) return;
    DrawMenu();
    graphics.repaint = false;
    menu.onScreen = picture;
    menu.hasPicture = true;
}

void RunMenu() {
    if (!ReadKeyboard()) return;
    RunMenuPass();
}
