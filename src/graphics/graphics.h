// The window, the display device, the scene's quads, frame drawing and text.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct AppWindow {
    PlatWindow* window;  // the program window, or null
    void* instance;      // module instance; emptied by DestroyWindowQS
};
extern AppWindow appWindow;

struct DisplayModeList {
    uint32_t count;          // entries in modes
    PlatDisplayMode* modes;  // in the order display 0 lists them; null when empty
};
extern DisplayModeList displayModeList;

extern bool direct3D;                // the graphics object exists
extern PlatDevice* device;           // the display device, or null
extern PlatVertexBuffer* backgroundQuad;
extern PlatVertexBuffer* normalQuad;    // fighters facing right, and obstacles
extern PlatVertexBuffer* mirroredQuad;  // fighters facing left
extern PlatTexture* backgroundTexture;
extern PlatTexture* obstacleTexture;
extern PlatFont* menuFont;
extern PlatFont* healthFont;

// Window and device.
bool CreateWindowQS(AppWindow* app);
bool DestroyWindowQS(AppWindow* app);
void GetDisplayModes();
// modeIndex -1 searches the list for SCREEN_SIZE (full screen).
bool CreateDisplayDevice(int modeIndex, PlatWindow* focusWindow);
PlatResult StartGraphics(PlatWindow* focusWindow);

// Scene.
PlatResult BuildSceneGeometry();
void DrawFrame();
// Draws what DrawFrame draws for the current state, without updating it.
void DrawScene();

// Text.
bool CreateHealthFont();
void CreateMenuFont();
int DrawMenuText(const PlatRect& rect, uint32_t flags, uint32_t color, const char* format, ...);
void ReleaseMenuFont();
// Start-up values: no window, device, quads, fonts or modes.
void SetGraphicsStartupValues();
