// The menu: five screens driven by the keyboard.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "settings/settings.h"

enum class MenuScreen { Main, Controls, Sound, Video, Network };

// Rows of the main screen, top to bottom.
enum MainRow : int32_t {
    ROW_START_GAME,
    ROW_PLAYER1_CONTROLS,
    ROW_PLAYER2_CONTROLS,
    ROW_SOUND,
    ROW_VIDEO,
    ROW_NETWORK,
    ROW_SAVE_SETTINGS,
    ROW_EXIT,
    MAIN_ROW_COUNT,
};
// Rows of the video screen.
enum VideoRow : int32_t { ROW_FULLSCREEN, ROW_VIDEO_MODE, ROW_APPLY_CHANGES, VIDEO_ROW_COUNT };

constexpr uint32_t MENU_ESCAPE_HELD = 1;
constexpr uint32_t MENU_RETURN_HELD = 2;
constexpr uint32_t MENU_UP_HELD = 4;
constexpr uint32_t MENU_DOWN_HELD = 8;
constexpr uint32_t MENU_WAITING_FOR_KEY = 16;
constexpr uint32_t MENU_FULLSCREEN_CHOICE = 32;
constexpr uint32_t MENU_WAS_WINDOWED = 64;
constexpr uint32_t MENU_BACKSPACE_HELD = 128;

// The window size in use when the video screen was opened: the mode the
// change falls back to when the display-mode list has no entries.
struct VideoScreenStart {
    uint32_t width = 0;   // pixels
    uint32_t height = 0;  // pixels
};

// Everything the menu's picture is made of. Two passes with equal pictures
// would draw the same pixels.
struct MenuPicture {
    MenuScreen screen = MenuScreen::Main;
    int32_t selection = 0;
    uint32_t shownFlags = 0;          // the MENU_* bits that change what is drawn
    char titleDigit = 0;
    KeyBindings shownKeys = {};       // the controls screen's values
    int32_t playSound = 0;
    uint32_t selectedModeIndex = 0;
    PlatDisplayMode selectedMode = {};
    uint32_t width = 0, height = 0;   // the layout's size, pixels
    const void* device = nullptr;     // a new device (or window) has nothing on it yet
    const void* window = nullptr;
    const void* font = nullptr;

    bool operator==(const MenuPicture&) const = default;
};

// Where the menu is and what it remembers between passes. Wiped at start-up;
// lives through the menu phase. Main thread only.
struct Menu {
    MenuScreen screen = MenuScreen::Main;
    int32_t selection = 0;           // selected row, from 0
    uint32_t flags = 0;              // MENU_* bits
    uint32_t selectedModeIndex = 0;  // DisplayModeList entry shown on the video screen
    uint32_t previousModeIndex = 0;  // entry in use when the video screen was opened
    // The controls screen's title; its digit picks the fighter shown.
    char controlsTitle[18] = "PLAYER 1 CONTROLS";
    VideoScreenStart videoScreenStart;
    MenuPicture onScreen;             // what the last presented pass drew
    bool hasPicture = false;          // something was presented since the menu began
};
extern Menu menu;

// One pass of the menu: read the keys, act on them, and draw and present the
// screen when its picture changed (or the window lost what it showed).
void RunMenu();
// The pass after a successful keyboard read, on whatever the key state holds.
void RunMenuPass();
