// The window, the display device, the scene's quads, frame drawing and text.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct Fighter;

struct AppWindow {
    PlatWindow* window = nullptr;  // the program window, or null
};

// Made by StartGraphics from what display 0 lists, freed by FreeDisplayModes.
struct DisplayModeList {
    uint32_t count = 0;                // entries in modes
    PlatDisplayMode* modes = nullptr;  // in the order display 0 lists them; null when empty
};

// Every graphics object of the run. Wiped at start-up; made by the start-up
// sequence (and the device again by the video screen), released in ReleaseAll
// (the window by DestroyWindowQS). Textures of characters live in the roster.
// Main thread only: no other thread touches the window or the renderer.
struct Graphics {
    AppWindow appWindow;
    DisplayModeList displayModeList;
    PlatDevice* device = nullptr;             // the display device, or null
    PlatVertexBuffer* backgroundQuad = nullptr;
    PlatVertexBuffer* normalQuad = nullptr;   // fighters facing right, and obstacles
    PlatVertexBuffer* mirroredQuad = nullptr; // fighters facing left
    PlatTexture* backgroundTexture = nullptr;
    PlatTexture* obstacleTexture = nullptr;   // one picture for every obstacle slot
    PlatFont* menuFont = nullptr;
    PlatFont* healthFont = nullptr;
    bool repaint = false;  // the window was exposed, resized or restored: draw it again
    bool matchFrameShown = false;  // a match frame was presented: a paused match can show it again
};
extern Graphics graphics;

// Window and device.
bool CreateWindowQS(AppWindow* app);
bool DestroyWindowQS(AppWindow* app);
// modeIndex -1 searches the list for SCREEN_SIZE (full screen).
bool CreateDisplayDevice(int modeIndex, PlatWindow* focusWindow);
PlatResult StartGraphics(PlatWindow* focusWindow);
// Frees the display-mode list (start-up values and shutdown).
void FreeDisplayModes();

// Scene.
PlatResult BuildSceneGeometry();
// One frame of the match: advances it (UpdateFrame: the fixed steps the
// loop's clock made due, with their sounds and the winner's box), then draws
// the newest state and presents it. The match advances here and nowhere else.
void DrawFrame();
// The match's picture of the current state, inside a begun scene, without
// updating it: what DrawFrame draws after the update, and PresentLastFrame again.
void DrawScene();
// Draws and presents the last match frame again, as the window shows it now:
// paused, nothing has moved since, so the same state gives the same picture.
void PresentLastFrame();
// One fighter's frame as the scene draws it (the character previewer's too).
void DrawFighter(const Fighter& fighter);

// Text.
bool CreateHealthFont();
void CreateMenuFont();
int DrawMenuText(const PlatRect& rect, uint32_t flags, uint32_t color, const char* format, ...);
void ReleaseMenuFont();
