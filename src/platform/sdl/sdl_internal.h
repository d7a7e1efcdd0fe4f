// What the SDL pieces of the platform share among themselves. Never included
// above the platform boundary.
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_tools.h"

struct PlatWindow {
    SDL_Window* sdl;          // the SDL window
    uint32_t sdlId;           // SDL_GetWindowID, to route events
    PlatWindowProc proc;      // the class's window procedure
    bool fullscreen;          // made in full-screen form
    PlatDevice* device;       // the device made on this window, or null
};

// Starts SDL's video subsystem once (windows, dialogs, renderers).
bool SdlEnsureVideo();
// Once SDL's video runs on X11: an X error that only says a message went to a
// window already destroyed no longer ends the program.
void SdlFilterX11Errors();
// Our live window with this SDL window id, null when it is none of ours.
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

// --- Termination signals and message boxes (the host's: platform/posix; a
// Windows program gets no signals, its closing comes as window messages) ----
// Puts our SIGINT and SIGTERM handlers in place of SDL's (once; before SDL
// starts its events). A signal that was ignored at start stays ignored.
void SdlCatchTerminationSignals();
// True once for each arrival of SIGINT or SIGTERM: the queue's quit request.
bool SdlTakeTerminationSignal();
// Around SDL's dialog (main thread): the process SDL forks for it dies with
// the game, and at once on a termination signal. False, with nothing to end,
// when the game is already ending: no box may hold it then.
bool SdlBeginBox();
void SdlEndBox();

// --- Platform core: the key table and the windows ----------------------------
// The DirectInput scan code of an SDL scancode, 0 for a key the game has no
// code for.
uint8_t SdlScancodeToKeyCode(SDL_Scancode scancode);
// The oldest window of ours not yet destroyed, or null.
PlatWindow* SdlFirstLiveWindow();

// --- Renderer: what textures and fonts need from the device ------------------
// Starts asking who draws GL (a child process, main thread), so that the answer
// is there, or nearly, by the time a device draws; does nothing once asked, or
// when QUELM_RENDERER decides.
void SdlStartRendererProbe();
// The renderer of a device, null once its window has gone.
SDL_Renderer* SdlDeviceRenderer(PlatDevice* device);
// Every device gets its own generation; an SDL texture made for one is valid
// only while a device of that generation still has its renderer.
uint64_t SdlDeviceGeneration(PlatDevice* device);
bool SdlGenerationAlive(uint64_t generation);
// The most recently made device that still has its renderer (fonts draw there).
PlatDevice* SdlCurrentDevice();
// A new renderer's largest texture becomes PlatLargestTextureSide().
void SdlNoteTextureLimit(SDL_Renderer* renderer);
// The texture's SDL texture on the device, uploaded at its first use there with
// alpha thresholded at alphaRef (main thread only). Null when it cannot be made.
SDL_Texture* SdlTextureFor(PlatTexture* texture, PlatDevice* device, uint32_t alphaRef);
// The texture on the device at exactly width x height pixels, mirrored left to
// right or not: what a scaled draw of that size would show, to be copied
// unscaled. Kept (a few sizes per texture) until the device goes. Null when it
// cannot be made.
SDL_Texture* SdlSizedTextureFor(PlatTexture* texture, PlatDevice* device, uint32_t alphaRef,
                                int width, int height, bool mirrored);
// Draws the src part of an SDL texture into the dst pixel rectangle, blended,
// with white vertex colours (main thread only).
void SdlDrawTexturePixels(PlatDevice* device, SDL_Texture* texture, const SDL_Rect& src,
                          const SDL_FRect& dst);

// --- Shared helpers -------------------------------------------------------------
// The game's texts are 8-bit ANSI; SDL wants UTF-8. Bytes above 0x7F are taken
// as Latin-1, their Unicode subset, so that no text can make invalid UTF-8.
// Writes at most outSize - 1 bytes and a terminator, cutting at a whole
// character; returns the bytes written. 2 * strlen(text) + 1 always suffices.
size_t SdlLatin1ToUtf8(const char* text, char* out, size_t outSize);
// The whole of a game file; false when it cannot be read or is larger than
// maxBytes.
bool SdlReadWholeFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>* bytes);

// --- What the host system answers (platform/posix or platform/win32) ---------
// Whether a dialog can be shown at all: false where there is no desktop to
// show it on (no X or Wayland display), and a message box becomes a line on
// standard error.
bool SdlHostHasDesktop();
// Who draws OpenGL here, as far as it is known yet: a GPU, the processor
// (Mesa's llvmpipe and the like, where SDL's software renderer costs less than
// the accelerated one), or no GL at all.
enum class SdlGlAnswer { NotYetKnown, Gpu, Processor, NoGl };
// Starts finding out, beside start-up (video started); later calls do nothing.
void SdlHostStartGlProbe();
// The answer, waited for with `wait` (started first if it was not); it does
// not change while the program runs.
SdlGlAnswer SdlHostGlAnswer(bool wait);
// The installed face nearest to the description, by family name: its file and
// its index in that file. False when the system offers no face at all.
bool SdlFindInstalledFace(const PlatFontDesc& desc, std::string* file, int* index);

// --- Frame statistics ---------------------------------------------------------
// Called by Present once per frame shown: counts it and, when QUELM_STATS_FILE
// names a file, keeps the count and its time span there (about once a second
// and at exit) for measuring tools.
void SdlCountPresent();

// --- Bytes of file formats ---------------------------------------------------
// The one reader of little- and big-endian fields the decoders share.
inline uint32_t SdlReadLe16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t SdlReadLe32(const uint8_t* p) { return SdlReadLe16(p) | SdlReadLe16(p + 2) << 16; }
inline uint32_t SdlReadBe16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t SdlReadBe32(const uint8_t* p) { return SdlReadBe16(p) << 16 | SdlReadBe16(p + 2); }
