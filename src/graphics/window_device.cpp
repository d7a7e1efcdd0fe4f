// The program window, the display-mode list and the display device.
#include <cstring>

#include "graphics/graphics.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/errors.h"

static const char* const WINDOW_CLASS = "Quelm Skydrift";
static const char* const WINDOW_TITLE = "Quelm Skydrift!!!!11";
static constexpr uint32_t ALPHA_REF = 8;  // texels below this alpha are not drawn

AppWindow appWindow;
DisplayModeList displayModeList;
bool direct3D;
PlatDevice* device;
PlatVertexBuffer* backgroundQuad;
PlatVertexBuffer* normalQuad;
PlatVertexBuffer* mirroredQuad;
PlatTexture* backgroundTexture;
PlatTexture* obstacleTexture;
PlatFont* menuFont;
PlatFont* healthFont;

// The array GetDisplayModes made, so that only ours is ever freed.
static PlatDisplayMode* ownModes;

static void FreeDisplayModes() {
    if (displayModeList.modes && displayModeList.modes == ownModes) {
        delete[] ownModes;
        ownModes = nullptr;
    }
    displayModeList.modes = nullptr;
    displayModeList.count = 0;
}

void SetGraphicsStartupValues() {
    appWindow.window = nullptr;
    FreeDisplayModes();
    direct3D = false;
    device = nullptr;
    backgroundQuad = nullptr;
    normalQuad = nullptr;
    mirroredQuad = nullptr;
    backgroundTexture = nullptr;
    obstacleTexture = nullptr;
    menuFont = nullptr;
    healthFont = nullptr;
}

bool CreateWindowQS(AppWindow* app) {
    lastError = 0;
    if (!PlatRegisterWindowClass(WINDOW_CLASS, WindowProc)) {
        lastError = 3;
        return false;
    }
    const bool windowed = settings.windowed != 0;
    if (!windowed) PlatShowCursor(false);

    PlatWindowDesc desc = {};
    desc.className = WINDOW_CLASS;
    desc.title = WINDOW_TITLE;
    desc.windowed = windowed;
    desc.x = static_cast<int>(settings.screenStartX);
    desc.y = static_cast<int>(settings.screenStartY);
    desc.width = static_cast<int>(settings.screenWidth);
    desc.height = static_cast<int>(settings.screenHeight);
    app->window = PlatCreateWindow(desc);
    if (!app->window) {
        // Puts the display back and leaves no class registered.
        DestroyWindowQS(app);
        lastError = 5;
        return false;
    }
    return true;
}

bool DestroyWindowQS(AppWindow* app) {
    lastError = 0;
    bool ok = true;
    // The desktop's mode comes back with the full-screen window itself.
    if (!settings.windowed) PlatShowCursor(true);
    if (app->window && !PlatDestroyWindow(app->window)) {
        lastError = 6;
        ok = false;
    }
    app->window = nullptr;
    if (!PlatUnregisterWindowClass(WINDOW_CLASS)) {
        lastError = 4;
        ok = false;
    }
    app->instance = nullptr;
    return ok;
}

void GetDisplayModes() {
    const uint32_t count = PlatGetDisplayModeCount();
    if (count == 0) return;
    FreeDisplayModes();
    auto* modes = new PlatDisplayMode[count];
    for (uint32_t i = 0; i < count; ++i) {
        if (!PlatEnumDisplayMode(i, &modes[i])) {
            PlatMessageBox(nullptr, "Could not get display modes.", "GetDisplayModes ERROR", MB_OK);
            delete[] modes;
            return;
        }
    }
    ownModes = modes;
    displayModeList.modes = modes;
    displayModeList.count = count;
}

bool CreateDisplayDevice(int modeIndex, PlatWindow* focusWindow) {
    lastError = 0;
    PlatPresentParams params = {};
    if (settings.windowed) {
        PlatDisplayMode desktop;
        if (!PlatGetDesktopDisplayMode(&desktop)) {
            lastError = 9;
            return false;
        }
        params.windowed = true;
        params.format = desktop.format;  // the back buffer is the client area
    } else {
        if (!displayModeList.modes) {
            lastError = 10;
            return false;
        }
        const PlatDisplayMode* chosen = nullptr;
        if (modeIndex == -1) {
            for (uint32_t i = 0; i < displayModeList.count && !chosen; ++i) {
                const PlatDisplayMode& m = displayModeList.modes[i];
                if (m.width == settings.screenWidth && m.height == settings.screenHeight) {
                    chosen = &m;
                }
            }
        } else if (modeIndex >= 0 && static_cast<uint32_t>(modeIndex) < displayModeList.count) {
            chosen = &displayModeList.modes[modeIndex];
        }
        // An index outside the list is a mode the card does not have.
        if (!chosen) {
            lastError = 11;
            return false;
        }
        params.windowed = false;
        params.width = chosen->width;
        params.height = chosen->height;
        params.refreshRate = chosen->refreshRate;
        params.format = chosen->format;
    }

    if (device) {
        PlatReleaseDevice(device);
        device = nullptr;
    }
    device = PlatCreateDevice(focusWindow, params, PLAT_CREATE_HARDWARE);
    if (!device) device = PlatCreateDevice(focusWindow, params, PLAT_CREATE_SOFTWARE);
    if (!device) {
        lastError = 8;
        return false;
    }
    PlatSetRenderState(device, PLAT_RS_CULLMODE, PLAT_CULL_NONE);
    PlatSetRenderState(device, PLAT_RS_LIGHTING, 0);
    PlatSetRenderState(device, PLAT_RS_ALPHATESTENABLE, 1);
    PlatSetRenderState(device, PLAT_RS_ALPHAREF, ALPHA_REF);
    PlatSetRenderState(device, PLAT_RS_ALPHAFUNC, PLAT_CMP_GREATEREQUAL);
    return true;
}

PlatResult StartGraphics(PlatWindow* focusWindow) {
    lastError = 0;
    // The platform needs no graphics object of its own; this flag stands in
    // for it, so the failure of its creation (code 7) cannot happen.
    direct3D = true;
    if (!displayModeList.modes) GetDisplayModes();
    if (!CreateDisplayDevice(-1, focusWindow)) {
        FreeDisplayModes();
        return E_FAIL;
    }
    if (!CreateHealthFont()) return E_FAIL;
    return PLAT_OK;
}
