// What the SDL pieces of the platform share among themselves. Never included
// above the platform boundary.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/platform.h"

struct PlatWindow {
    SDL_Window* sdl;          // the SDL window
    uint32_t sdlId;           // SDL_GetWindowID, to route events
    PlatWindowProc proc;      // the class's window procedure
    bool fullscreen;          // made in full-screen form
    PlatDevice* device;       // the device made on this window, or null
};

// Starts SDL's video subsystem once (windows, dialogs, renderers).
bool SdlEnsureVideo();
// The window SDL has given the focus, if it is one of ours.
PlatWindow* SdlFindWindow(uint32_t sdlWindowId);
// Called by Present: the next empty peek must not wait.
void SdlNotePresent();
// The device module releases the renderer of a window about to be destroyed.
void SdlDeviceWindowGone(PlatDevice* device);
// The refresh rate of the display a window is on, 60 when it reports none.
int SdlRefreshRate(SDL_Window* window);
// Input: an event for the keyboard, mouse or controllers (called by the queue).
void SdlInputHandleEvent(const SDL_Event& event);
// Input: the window of our keyboard gained or lost the focus.
void SdlInputFocus(bool focused);
