// The menu: five screens driven by the keyboard.
#pragma once

#include <cstdint>

enum class MenuScreen { Main, Controls, Sound, Video, Network };

extern MenuScreen menuScreen;
extern int32_t menuSelection;       // selected row, from 0
extern uint32_t menuFlags;          // MENU_* bits
extern uint32_t selectedModeIndex;  // DisplayModeList entry shown on the video screen
extern uint32_t previousModeIndex;  // entry in use when the video screen was opened
extern char* controlsTitle;         // "PLAYER 1 CONTROLS"; its digit picks the fighter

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
    uint32_t width;   // pixels
    uint32_t height;  // pixels
};
extern VideoScreenStart videoScreenStart;

struct AppWindow;
struct PlatWindow;
struct PlatRect;

// Everything the menu reaches outside itself to change the mode, report,
// save and quit. The real operations by default; tests put fakes here.
struct MenuOutside {
    bool (*destroyWindow)(AppWindow* app);
    bool (*createWindow)(AppWindow* app);
    bool (*createDevice)(int modeIndex, PlatWindow* focusWindow);
    void (*rebindInput)();
    int (*messageBox)(PlatWindow* owner, const char* text, const char* caption, uint32_t style);
    void (*postQuit)(int exitCode);
    void (*saveSettings)();
    int (*drawText)(const PlatRect& rect, uint32_t flags, uint32_t color, const char* format, ...);
};
extern MenuOutside menuOutside;
// The real operations.
MenuOutside DefaultMenuOutside();

void ResetMenuState();
// One pass of the menu: read keys, draw the screen, act, present.
void RunMenu();
// The pass after a successful keyboard read, on whatever KeyState holds.
void RunMenuPass();
