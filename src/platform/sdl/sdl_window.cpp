// Window classes, top-level windows and the cursor.
//
// A destroyed window's record is kept (marked by a null SDL window) rather
// than freed: the game may still hold its handle, as a Win32 program holds a
// dead HWND, and every operation on it must fail cleanly instead of touching
// freed memory.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sdl/sdl_internal.h"

namespace {

struct WindowRegistry {
    std::map<std::string, PlatWindowProc> classes;  // registered class name -> procedure
    std::vector<PlatWindow*> windows;                // every window ever made, live or dead
    bool videoStarted = false;                       // SDL video, events, controllers are up
};
// Never destroyed: window records must outlive every static destructor, and
// the leak checker must still see them as held at exit.
WindowRegistry& registry = *new WindowRegistry;
std::mutex videoMutex;  // a message box may start video from another thread

}  // namespace

bool SdlEnsureVideo() {
    std::lock_guard<std::mutex> lock(videoMutex);
    if (registry.videoStarted) return true;
    // Our focus rule decides when controllers count; SDL's own rule would drop
    // their events whenever no window of the process has SDL's focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The software renderer draws into the window's framebuffer; left to
    // itself SDL would make that framebuffer a texture of an OpenGL renderer,
    // the very cost the software renderer is chosen to avoid.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SdlCatchTerminationSignals();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    SdlFilterX11Errors();
    // Controllers are optional: a machine without joystick support still plays.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The game reads scan codes only; text input would start an input method.
    SDL_StopTextInput();
    registry.videoStarted = true;
    return true;
}

bool PlatRegisterWindowClass(const char* className, PlatWindowProc proc) {
    if (!className || !proc) return false;
    return registry.classes.emplace(className, proc).second;
}

bool PlatUnregisterWindowClass(const char* className) {
    if (!className) return false;
    return registry.classes.erase(className) == 1;
}

PlatWindow* SdlFindWindow(uint32_t sdlWindowId) {
    for (PlatWindow* window : registry.windows) {
        if (window->sdl && window->sdlId == sdlWindowId) return window;
    }
    return nullptr;
}

PlatWindow* PlatCreateWindow(const PlatWindowDesc& desc) {
    if (!desc.className || desc.width <= 0 || desc.height <= 0) return nullptr;
    auto cls = registry.classes.find(desc.className);
    if (cls == registry.classes.end()) return nullptr;
    if (!SdlEnsureVideo()) return nullptr;

    Uint32 flags = SDL_WINDOW_SHOWN;
    int x = desc.x;
    int y = desc.y;
    if (desc.windowed) {
        // A frame the player can drag to any size, and a maximise box; the
        // device stretches its picture over whatever the client area becomes.
        flags |= SDL_WINDOW_RESIZABLE;
    } else {
        flags |= SDL_WINDOW_FULLSCREEN;
        x = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(0));
        y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(0));
    }
    // A device follows a window: its renderer choice is asked about while the
    // window comes up and the game loads.
    SdlStartRendererProbe();
    SDL_Window* sdl = SDL_CreateWindow(desc.title ? desc.title : "", x, y, desc.width,
                                       desc.height, flags);
    if (!sdl) return nullptr;

    PlatWindow* window =
        new PlatWindow{sdl, SDL_GetWindowID(sdl), cls->second, !desc.windowed, nullptr};
    registry.windows.push_back(window);

    if (window->fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_ShowWindow(sdl);
    SDL_RaiseWindow(sdl);
    // Without a window manager (Xvfb) nothing else gives the window the X
    // focus, and key presses would go nowhere.
    SDL_SetWindowInputFocus(sdl);
    if (SDL_GetKeyboardFocus() == sdl) SdlInputFocus(true);
    return window;
}

bool PlatDestroyWindow(PlatWindow* window) {
    if (!window || !window->sdl) return false;  // none, or already destroyed
    if (window->device) SdlDeviceWindowGone(window->device);
    bool hadFocus = SDL_GetKeyboardFocus() == window->sdl;
    if (window->fullscreen) {
        SDL_SetWindowFullscreen(window->sdl, 0);  // the desktop's mode comes back
        SDL_ShowCursor(SDL_ENABLE);
    }
    SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
    window->sdlId = 0;
    // With the focused window gone (or the last one), no window of ours has the focus.
    if (hadFocus || !SdlFirstLiveWindow()) SdlInputFocus(false);
    return true;
}

void PlatShowCursor(bool show) {
    if (!SdlEnsureVideo()) return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

int SdlRefreshRate(SDL_Window* window) {
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0) display = 0;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return 60;
}

PlatWindow* SdlFirstLiveWindow() {
    for (PlatWindow* window : registry.windows) {
        if (window->sdl) return window;
    }
    return nullptr;
}
