// The program window, the display-mode list and the display device.
#include <cstring>

#include "graphics/graphics.h"
#include "settings/settings.h"
#include "shell/pause.h"
#include "shell/errors.h"

static constexpr const char* WINDOW_CLASS = "Quelm Skydrift";
// Kept: the title, exclamation marks and all.
static constexpr const char* WINDOW_TITLE = "Quelm Skydrift!!!!11";
static constexpr uint32_t ALPHA_REF = 8;  // texels below this alpha are not drawn

Graphics graphics;

void FreeDisplayModes() {
    delete[] graphics.displayModeList.modes;
    graphics.displayModeList = DisplayModeList{};
}

bool CreateWindowQS(AppWindow* app) {
    lastError = ERROR_NONE;
    if (!PlatRegisterWindowClass(WINDOW_CLASS, WindowProc)) {
        lastError = ERROR_REGISTER_CLASS;
        return false;
    }
    const bool windowed = settings.windowed != 0;
    if (!windowed) PlatShowCursor(false);

    PlatWindowDesc desc = {};
    desc.className = WINDOW_CLASS;
    desc.title = WINDOW_TITLE;
    // A window is the overlapped kind: the player may drag it to any size or
    // maximise it, and the picture, drawn at SCREEN_SIZE, is stretched to fit.
    desc.windowed = windowed;
    desc.x = static_cast<int>(settings.screenStartX);
    desc.y = static_cast<int>(settings.screenStartY);
    desc.width = static_cast<int>(settings.screenWidth);
    desc.height = static_cast<int>(settings.screenHeight);
    app->window = PlatCreateWindow(desc);
    if (!app->window) {
        // Puts the display back and leaves no class registered.
        DestroyWindowQS(app);
        lastError = ERROR_CREATE_WINDOW;
        return false;
    }
    return true;
}

bool DestroyWindowQS(AppWindow* app) {
    lastError = ERROR_NONE;
    bool ok = true;
    // The desktop's mode comes back with the full-screen window itself.
    if (!settings.windowed) PlatShowCursor(true);
    if (app->window && !PlatDestroyWindow(app->window)) {
        lastError = ERROR_DESTROY_WINDOW;
        ok = false;
    }
    app->window = nullptr;
    if (!PlatUnregisterWindowClass(WINDOW_CLASS)) {
        lastError = ERROR_UNREGISTER_CLASS;
        ok = false;
    }
    return ok;
}

static void GetDisplayModes() {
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
    graphics.displayModeList.modes = modes;
    graphics.displayModeList.count = count;
}

bool CreateDisplayDevice(int modeIndex, PlatWindow* focusWindow) {
    lastError = ERROR_NONE;
    PlatPresentParams params = {};
    if (settings.windowed) {
        PlatDisplayMode desktop;
        if (!PlatGetDesktopDisplayMode(&desktop)) {
            lastError = ERROR_DISPLAY_MODE;
            return false;
        }
        params.windowed = true;
        params.format = desktop.format;  // the back buffer takes the client area's size now
    } else {
        if (!graphics.displayModeList.modes) {
            lastError = ERROR_ENUMERATE_MODES;
            return false;
        }
        const PlatDisplayMode* chosen = nullptr;
        if (modeIndex == -1) {
            for (uint32_t i = 0; i < graphics.displayModeList.count && !chosen; ++i) {
                const PlatDisplayMode& m = graphics.displayModeList.modes[i];
                if (m.width == settings.screenWidth && m.height == settings.screenHeight) {
                    chosen = &m;
                }
            }
        } else if (modeIndex >= 0 && static_cast<uint32_t>(modeIndex) < graphics.displayModeList.count) {
            chosen = &graphics.displayModeList.modes[modeIndex];
        }
        // An index outside the list is a mode the card does not have.
        if (!chosen) {
            lastError = ERROR_MODE_UNSUPPORTED;
            return false;
        }
        params.windowed = false;
        params.width = chosen->width;
        params.height = chosen->height;
        params.refreshRate = chosen->refreshRate;
        params.format = chosen->format;
    }

    if (graphics.device) {
        PlatReleaseDevice(graphics.device);
        graphics.device = nullptr;
    }
    graphics.device = PlatCreateDevice(focusWindow, params, PLAT_CREATE_HARDWARE);
    if (!graphics.device) graphics.device = PlatCreateDevice(focusWindow, params, PLAT_CREATE_SOFTWARE);
    if (!graphics.device) {
        lastError = ERROR_CREATE_DEVICE;
        return false;
    }
    PlatSetRenderState(graphics.device, PLAT_RS_CULLMODE, PLAT_CULL_NONE);
    PlatSetRenderState(graphics.device, PLAT_RS_LIGHTING, 0);
    PlatSetRenderState(graphics.device, PLAT_RS_ALPHATESTENABLE, 1);
    PlatSetRenderState(graphics.device, PLAT_RS_ALPHAREF, ALPHA_REF);
    PlatSetRenderState(graphics.device, PLAT_RS_ALPHAFUNC, PLAT_CMP_GREATEREQUAL);
    return true;
}

PlatResult StartGraphics(PlatWindow* focusWindow) {
    lastError = ERROR_NONE;
    // The platform needs no graphics object of its own, so the failure of its
    // creation (ERROR_CREATE_DIRECT3D) cannot happen here.
    if (!graphics.displayModeList.modes) GetDisplayModes();
    if (!CreateDisplayDevice(-1, focusWindow)) {
        FreeDisplayModes();
        return E_FAIL;
    }
    if (!CreateHealthFont()) return E_FAIL;
    return PLAT_OK;
}
