// The display device: an SDL renderer on one of our windows.
//
// The game draws only textured quads through a view translation, so the whole
// device is a handful of states and one SDL_RenderGeometry per quad. Vertex
// colours stay white on every draw: SDL 2.26's software renderer carries a
// non-white vertex colour over into later copies.
//
// Which renderer serves the player: an OpenGL drawn by the processor (Mesa's
// llvmpipe, softpipe or swrast, as on machines without a working GPU driver,
// virtual machines and remote desktops) wakes a team of rasteriser threads for
// every small frame, and costs several times what SDL's own software renderer
// on the window's framebuffer does for the same picture. So the hardware
// attempt asks GL who draws first, and takes the software renderer when it is
// the processor anyway; a real GPU keeps the accelerated renderer. (The
// question is the host's: SdlHostGlAnswer. On Windows the accelerated
// renderer is Direct3D, which needs no asking.)
//
// QUELM_RENDERER=software or QUELM_RENDERER=accelerated in the environment
// skips the question and makes the hardware attempt use that renderer (for a
// player whose driver misreports itself, and for comparing the two).
//
// The back buffer keeps the size the device was made with (the client area
// then, or the full-screen mode), whatever the player does to the window
// afterwards: the game lays out its menu and text for that size. While the
// client area has that size too, frames are drawn straight to the window, as
// they always were; once it differs, each frame is drawn into a texture of the
// back buffer's size and present stretches it over the whole client area.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_internal.h"

// A vertex-buffer quad: four vertices.
static constexpr uint32_t QUAD_BYTES = 4 * sizeof(PlatVertex);
// Presents closer together than half a refresh period, this many in a row,
// mean the renderer does not really wait for the retrace.
static constexpr int FAST_PRESENTS_BEFORE_PACING = 8;

struct PlatDevice {
    PlatWindow* window;         // the window drawn to; null once it has gone
    SDL_Renderer* renderer;     // null once the window has gone
    uint64_t generation;        // unique per device; textures upload once per generation
    bool alphaTest;             // PLAT_RS_ALPHATESTENABLE: off draws textures opaque
    uint32_t alphaRef;          // PLAT_RS_ALPHAREF, 0..255
    float viewX, viewY;         // view translation, play units
    PlatTexture* texture;       // stage 0 texture, or null
    PlatVertexBuffer* stream;   // stream 0 vertices, or null
    bool trustVsync;            // the renderer waits for the retrace in present
    bool software;              // SDL's software renderer: quads are drawn from sized copies
    bool choicePending;         // on the software renderer until the probe answers
    int fastPresents;           // consecutive presents well under a period apart
    uint64_t lastPresent;       // performance count after the previous present
    uint64_t nextDeadline;      // performance count before which present must not return
    int backWidth, backHeight;  // the back buffer, fixed when the device is made
    SDL_Texture* stretched;     // the back buffer while the client area has another size
    bool inFrame;               // drawn to since the last present: the target is chosen
    bool frameStretched;        // this frame goes into `stretched`
};

struct PlatVertexBuffer {
    std::vector<uint8_t> bytes;  // plain memory: it outlives any device
};

static uint64_t nextGeneration = 1;           // main thread
static std::vector<PlatDevice*> liveDevices;  // devices that still have a renderer

static void Forget(PlatDevice* device) {
    for (size_t i = 0; i < liveDevices.size(); ++i) {
        if (liveDevices[i] == device) {
            liveDevices.erase(liveDevices.begin() + static_cast<long>(i));
            return;
        }
    }
}

// Destroys the renderer (and with it every SDL texture made on it); the shell
// stays and draws nothing.
static void DropRenderer(PlatDevice* device) {
    if (device->renderer) SDL_DestroyRenderer(device->renderer);
    device->renderer = nullptr;
    device->stretched = nullptr;  // went with the renderer
    device->inFrame = false;
    device->frameStretched = false;
    if (device->window && device->window->device == device) device->window->device = nullptr;
    device->window = nullptr;
    Forget(device);
}

// What the device's renderer does for it.
static void NoteRenderer(PlatDevice* device) {
    SDL_RendererInfo info;
    const bool known = device->renderer && SDL_GetRendererInfo(device->renderer, &info) == 0;
    device->software = known && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    device->trustVsync = known && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && !device->software;
}

static void ChooseRenderer(PlatDevice* device);

// ---------------------------------------------------------------------------
// Display modes of display 0.

static void ToPlatMode(const SDL_DisplayMode& in, PlatDisplayMode* out) {
    out->width = static_cast<uint32_t>(in.w);
    out->height = static_cast<uint32_t>(in.h);
    out->refreshRate = in.refresh_rate > 0 ? static_cast<uint32_t>(in.refresh_rate) : 0;
    out->format = in.format;
}

uint32_t PlatGetDisplayModeCount() {
    if (!SdlEnsureVideo()) return 0;
    int count = SDL_GetNumDisplayModes(0);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

bool PlatEnumDisplayMode(uint32_t index, PlatDisplayMode* mode) {
    if (!mode || !SdlEnsureVideo() || index > static_cast<uint32_t>(INT32_MAX)) return false;
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, static_cast<int>(index), &m) != 0) return false;
    ToPlatMode(m, mode);
    return true;
}

bool PlatGetDesktopDisplayMode(PlatDisplayMode* mode) {
    if (!mode || !SdlEnsureVideo()) return false;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    ToPlatMode(m, mode);
    return true;
}

// ---------------------------------------------------------------------------
// The renderer choice.

namespace {

// The user's override of the hardware attempt's renderer: 1 software,
// 0 accelerated, -1 none.
int RendererOverride() {
    const char* value = std::getenv("QUELM_RENDERER");
    if (!value) return -1;
    if (SDL_strcasecmp(value, "software") == 0) return 1;
    if (SDL_strcasecmp(value, "accelerated") == 0) return 0;
    return -1;
}

SDL_Renderer* SoftwareRenderer(SDL_Window* window) {
    // SDL draws into the window's framebuffer (X11 shared memory) and fetches
    // it again itself after a resize.
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

SDL_Renderer* AcceleratedRenderer(SDL_Window* window) {
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
}

// How the hardware attempt is made, as far as it is known now.
enum class Choice { Software, Accelerated, NotYetKnown };

Choice HardwareChoice(bool wait) {
    const int forced = RendererOverride();
    if (forced >= 0) return forced == 1 ? Choice::Software : Choice::Accelerated;
    const SdlGlAnswer answer = SdlHostGlAnswer(wait);
    if (answer == SdlGlAnswer::NotYetKnown) return Choice::NotYetKnown;
    // No GL at all: the accelerated attempt fails as it always did.
    return answer == SdlGlAnswer::Processor ? Choice::Software : Choice::Accelerated;
}

SDL_Renderer* MakeRenderer(SDL_Window* window, Choice choice) {
    if (choice == Choice::Accelerated) return AcceleratedRenderer(window);
    if (SDL_Renderer* renderer = SoftwareRenderer(window)) return renderer;
    return choice == Choice::Software ? AcceleratedRenderer(window) : nullptr;
}

}  // namespace

void SdlStartRendererProbe() {
    if (RendererOverride() < 0) SdlHostStartGlProbe();
}

// ---------------------------------------------------------------------------
// The device.

// The hardware attempt draws with the accelerated renderer with vsync where a
// GPU draws, and with SDL's software renderer where GL itself would run on the
// processor (or QUELM_RENDERER says so); the other attempt always draws with
// the software renderer.
PlatDevice* PlatCreateDevice(PlatWindow* window, const PlatPresentParams& params,
                             uint32_t createFlags) {
    if (!window || !window->sdl || !SdlEnsureVideo()) return nullptr;
    bool hardwareAttempt = false;
    if (createFlags & PLAT_CREATE_HARDWARE) {
        hardwareAttempt = true;
    } else if (!(createFlags & PLAT_CREATE_SOFTWARE)) {
        return nullptr;
    }

    if (!params.windowed) {
        SDL_DisplayMode mode = {};
        mode.format = params.format;
        mode.w = static_cast<int>(params.width);
        mode.h = static_cast<int>(params.height);
        mode.refresh_rate = static_cast<int>(params.refreshRate);
        if (mode.w <= 0 || mode.h <= 0) return nullptr;
        if (SDL_SetWindowDisplayMode(window->sdl, &mode) != 0) return nullptr;
        if (SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) != 0) return nullptr;
    }

    // SDL allows one renderer per window; a device made again on the same
    // window takes the place of the one before, which then draws nothing.
    if (window->device) DropRenderer(window->device);

    // While the probe has not answered, the hardware attempt starts on the
    // software renderer, which the device keeps unless the answer is a GPU;
    // it is taken when the device first draws (ChooseRenderer).
    Choice choice = hardwareAttempt ? HardwareChoice(false) : Choice::Software;
    SDL_Renderer* renderer =
        hardwareAttempt ? MakeRenderer(window->sdl, choice) : SoftwareRenderer(window->sdl);
    if (!renderer && choice == Choice::NotYetKnown) {
        choice = HardwareChoice(true);
        renderer = MakeRenderer(window->sdl, choice);
    }
    if (!renderer) return nullptr;
    int backWidth = static_cast<int>(params.width);
    int backHeight = static_cast<int>(params.height);
    if (params.windowed && SDL_GetRendererOutputSize(renderer, &backWidth, &backHeight) != 0) {
        SDL_DestroyRenderer(renderer);
        return nullptr;
    }

    PlatDevice* device = new PlatDevice{};
    device->window = window;
    device->renderer = renderer;
    device->generation = nextGeneration++;
    device->alphaTest = false;
    device->alphaRef = 0;
    device->backWidth = backWidth;
    device->backHeight = backHeight;
    device->choicePending = choice == Choice::NotYetKnown;
    NoteRenderer(device);
    window->device = device;
    liveDevices.push_back(device);
    SdlNoteTextureLimit(renderer);
    return device;
}

void PlatReleaseDevice(PlatDevice* device) {
    if (!device) return;
    DropRenderer(device);
    delete device;
}

void SdlDeviceWindowGone(PlatDevice* device) {
    if (device) DropRenderer(device);
}

PlatResult PlatTestCooperativeLevel(PlatDevice* device) {
    if (!device || !device->renderer || !device->window || !device->window->sdl) {
        return PLAT_DEVICE_LOST;
    }
    uint32_t flags = SDL_GetWindowFlags(device->window->sdl);
    if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return PLAT_DEVICE_LOST;
    return PLAT_OK;
}

void PlatSetRenderState(PlatDevice* device, PlatRenderState state, uint32_t value) {
    if (!device) return;
    switch (state) {
        case PLAT_RS_ALPHATESTENABLE: device->alphaTest = value != 0; break;
        case PLAT_RS_ALPHAREF: device->alphaRef = value > 255 ? 255 : value; break;
        case PLAT_RS_ALPHAFUNC: break;  // only GREATEREQUAL is ever set, as the upload thresholds
        case PLAT_RS_CULLMODE: break;   // quads are drawn from both sides anyway
        case PLAT_RS_LIGHTING: break;  // nothing is lit: texels are drawn as they are
    }
}

SDL_Renderer* SdlDeviceRenderer(PlatDevice* device) {
    if (!device) return nullptr;
    ChooseRenderer(device);
    return device->renderer;
}

// The hardware attempt's renderer once the probe has answered: the software
// renderer it started on stays, unless a GPU draws GL. Nothing has been drawn
// or uploaded on it yet, so nothing is lost in the change.
static void ChooseRenderer(PlatDevice* device) {
    if (!device->choicePending) return;
    device->choicePending = false;
    if (!device->renderer || !device->window || !device->window->sdl) return;
    if (HardwareChoice(true) != Choice::Accelerated) return;
    SDL_DestroyRenderer(device->renderer);
    device->renderer = AcceleratedRenderer(device->window->sdl);
    if (!device->renderer) device->renderer = SoftwareRenderer(device->window->sdl);
    if (!device->renderer) {
        DropRenderer(device);
        return;
    }
    NoteRenderer(device);
}

uint64_t SdlDeviceGeneration(PlatDevice* device) { return device ? device->generation : 0; }

bool SdlGenerationAlive(uint64_t generation) {
    for (PlatDevice* d : liveDevices) {
        if (d->generation == generation) return true;
    }
    return false;
}

PlatDevice* SdlCurrentDevice() { return liveDevices.empty() ? nullptr : liveDevices.back(); }

// ---------------------------------------------------------------------------
// Frames.

// The texture a frame is drawn into while the client area is not the back
// buffer's size: of the window's own pixel format where the renderer has it,
// so that the stretch at present is a plain scaled copy.
static SDL_Texture* StretchedBackBuffer(PlatDevice* device) {
    if (device->stretched) return device->stretched;
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    const Uint32 windowFormat = SDL_GetWindowPixelFormat(device->window->sdl);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(device->renderer, &info) == 0) {
        for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
            if (info.texture_formats[i] == windowFormat) format = windowFormat;
        }
    }
    device->stretched = SDL_CreateTexture(device->renderer, format, SDL_TEXTUREACCESS_TARGET,
                                          device->backWidth, device->backHeight);
    if (!device->stretched) return nullptr;
    // Nearest texels: whole-number scales stay sharp and exact, and it is the
    // cheap stretch for the software renderer.
    SDL_SetTextureScaleMode(device->stretched, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(device->stretched, SDL_BLENDMODE_NONE);
    return device->stretched;
}

// The first drawing of a frame decides where the frame goes, from the client
// area as it is then; the rest of the frame follows that choice, so that a
// resize between frames never splits one. False when nothing can be drawn.
static bool BeginFrame(PlatDevice* device) {
    ChooseRenderer(device);
    if (!device->renderer || !device->window || !device->window->sdl) return false;
    if (device->inFrame) return true;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(device->window->sdl, &w, &h);
    SDL_Texture* target = nullptr;
    if (w != device->backWidth || h != device->backHeight) target = StretchedBackBuffer(device);
    // Without the texture the frame is drawn unscaled into the window's corner.
    if (target && SDL_SetRenderTarget(device->renderer, target) != 0) target = nullptr;
    device->frameStretched = target != nullptr;
    device->inFrame = true;
    return true;
}

void PlatClear(PlatDevice* device, uint32_t argb) {
    if (!device || !BeginFrame(device)) return;
    SDL_SetRenderDrawBlendMode(device->renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(device->renderer, static_cast<uint8_t>(argb >> 16),
                           static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb), 0xFF);
    SDL_RenderClear(device->renderer);
}

void PlatBeginScene(PlatDevice*) {}
void PlatEndScene(PlatDevice*) {}

static void SleepCounts(uint64_t counts, uint64_t frequency) {
    auto us = static_cast<int64_t>(counts * 1000000 / frequency);
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// Keeps presents at least one refresh period apart on average when the
// renderer does not wait for the retrace itself: the game moves by a fixed
// amount per frame, and an uncapped loop would also burn a core.
static void PacePresent(PlatDevice* device) {
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const int rate =
        (device->window && device->window->sdl) ? SdlRefreshRate(device->window->sdl) : 60;
    const uint64_t period = frequency / static_cast<uint64_t>(rate);
    uint64_t now = SDL_GetPerformanceCounter();

    if (device->trustVsync) {
        bool fast = device->lastPresent != 0 && now - device->lastPresent < period / 2;
        device->fastPresents = fast ? device->fastPresents + 1 : 0;
        device->lastPresent = now;
        if (device->fastPresents < FAST_PRESENTS_BEFORE_PACING) return;
        device->trustVsync = false;  // vsync asked for but not honoured
    }

    // A frame that came more than a period late starts the schedule over
    // instead of letting the following frames run uncapped to catch up.
    if (device->nextDeadline == 0 || now > device->nextDeadline + period) {
        device->nextDeadline = now;
    }
    if (now < device->nextDeadline) {
        SleepCounts(device->nextDeadline - now, frequency);
        now = SDL_GetPerformanceCounter();
    }
    device->nextDeadline += period;
    device->lastPresent = now;
}

// Shows the frame; a stretched one is copied over the whole client area
// first, as Direct3D's present without a destination rectangle does.
void PlatPresent(PlatDevice* device) {
    if (!device) return;
    if (BeginFrame(device)) {
        if (device->frameStretched) {
            SDL_SetRenderTarget(device->renderer, nullptr);
            SDL_RenderCopy(device->renderer, device->stretched, nullptr, nullptr);
        }
        SDL_RenderPresent(device->renderer);
        device->inFrame = false;
        device->frameStretched = false;
    }
    SdlNotePresent();
    PacePresent(device);
    if (device->renderer) SdlCountPresent();  // a frame really shown, at its paced time
}

void PlatGetBackBufferSize(PlatDevice* device, int* width, int* height) {
    const bool drawable = device && device->renderer;
    if (width) *width = drawable ? device->backWidth : 0;
    if (height) *height = drawable ? device->backHeight : 0;
}

bool PlatReadBackBuffer(PlatDevice* device, uint32_t* pixels, int width, int height) {
    if (!device || !device->renderer || !pixels || width <= 0 || height <= 0) return false;
    if (width > device->backWidth || height > device->backHeight) return false;
    // Read from the frame's target: the unscaled picture, also after its present.
    if (!BeginFrame(device)) return false;
    SDL_Rect area = {0, 0, width, height};
    if (SDL_RenderReadPixels(device->renderer, &area, SDL_PIXELFORMAT_ARGB8888, pixels,
                             width * 4) != 0) {
        return false;
    }
    // The back buffer has no alpha of its own (X8R8G8B8).
    for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
        pixels[i] |= 0xFF000000u;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Vertex buffers.

PlatVertexBuffer* PlatCreateVertexBuffer(PlatDevice* device, uint32_t bytes) {
    if (!device || bytes == 0) return nullptr;
    auto* buffer = new PlatVertexBuffer;
    buffer->bytes.assign(bytes, 0);
    return buffer;
}

void* PlatLockVertexBuffer(PlatVertexBuffer* buffer) {
    return buffer ? buffer->bytes.data() : nullptr;
}

void PlatUnlockVertexBuffer(PlatVertexBuffer*) {}

void PlatReleaseVertexBuffer(PlatVertexBuffer* buffer) { delete buffer; }

// ---------------------------------------------------------------------------
// Drawing.

void PlatSetViewTranslation(PlatDevice* device, float x, float y, float) {
    if (!device) return;
    device->viewX = x;
    device->viewY = y;
}

void PlatSetTexture(PlatDevice* device, PlatTexture* texture) {
    if (device) device->texture = texture;
}

void PlatSetStreamSource(PlatDevice* device, PlatVertexBuffer* buffer) {
    if (device) device->stream = buffer;
}

static const int STRIP_INDICES[6] = {0, 1, 2, 2, 1, 3};

// The software renderer's own reading of a quad, copied: SDL sees two
// triangles of one axis-aligned rectangle with the whole picture on it
// (mirrored when u runs right to left), takes the rectangle from the top-left
// and bottom-right vertices in floats, cuts each of x, y, width and height to
// whole pixels, and copies the picture scaled to that size. Here the picture
// kept at that size is copied unscaled instead, only the part inside the
// view. False for any other quad, which SDL then draws as it always did.
static bool DrawSized(PlatDevice* device, const SDL_Vertex (&v)[4]) {
    // Strip order: top right, top left, bottom right, bottom left.
    const SDL_FPoint topLeft = v[1].position, bottomRight = v[2].position;
    const bool rectangle = v[1].position.x == v[3].position.x && v[0].position.x == v[2].position.x &&
                           v[0].position.y == v[1].position.y && v[2].position.y == v[3].position.y &&
                           topLeft.x < bottomRight.x && topLeft.y < bottomRight.y;
    if (!rectangle) return false;
    const float uLeft = v[1].tex_coord.x, uRight = v[0].tex_coord.x;
    const bool wholePicture = v[3].tex_coord.x == uLeft && v[2].tex_coord.x == uRight &&
                              ((uLeft == 0.0f && uRight == 1.0f) || (uLeft == 1.0f && uRight == 0.0f)) &&
                              v[0].tex_coord.y == 0.0f && v[1].tex_coord.y == 0.0f &&
                              v[2].tex_coord.y == 1.0f && v[3].tex_coord.y == 1.0f;
    if (!wholePicture) return false;
    const float width = bottomRight.x - topLeft.x, height = bottomRight.y - topLeft.y;
    // A quad far larger than the view stays with SDL: a copy of it would be huge.
    const float limit = 4.0f * static_cast<float>(device->backWidth > device->backHeight
                                                      ? device->backWidth
                                                      : device->backHeight);
    if (width > limit || height > limit) return false;
    // Nor a quad far outside it, whose pixel places would not fit an int.
    if (!(topLeft.x > -limit && topLeft.y > -limit && bottomRight.x < 2 * limit &&
          bottomRight.y < 2 * limit)) {
        return false;
    }
    const SDL_Rect quad = {static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
                           static_cast<int>(width), static_cast<int>(height)};
    SDL_Rect view = {0, 0, 0, 0};
    SDL_RenderGetViewport(device->renderer, &view);
    view.x = view.y = 0;
    SDL_Rect shown;
    // Nothing of it in the view (or no whole pixel of it at all): SDL draws nothing either.
    if (quad.w <= 0 || quad.h <= 0 || !SDL_IntersectRect(&quad, &view, &shown)) return true;
    SDL_Texture* sized = SdlSizedTextureFor(device->texture, device, device->alphaRef, quad.w, quad.h,
                                            uLeft == 1.0f);
    if (!sized) return false;
    SDL_SetTextureBlendMode(sized, device->alphaTest ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    const SDL_Rect part = {shown.x - quad.x, shown.y - quad.y, shown.w, shown.h};
    SDL_RenderCopy(device->renderer, sized, &part, &shown);
    return true;
}

void PlatDrawQuadStrip(PlatDevice* device) {
    if (!device || !device->renderer || !device->stream) return;
    if (device->stream->bytes.size() < QUAD_BYTES) return;
    // Without a texture Direct3D would draw the vertex colour; the game never
    // draws an untextured quad on purpose (a fighter without a picture has none
    // to show), so nothing is drawn.
    if (!device->texture) return;
    if (!BeginFrame(device)) return;

    const int w = device->backWidth;
    const int h = device->backHeight;
    PlatVertex quad[4];
    SDL_memcpy(quad, device->stream->bytes.data(), QUAD_BYTES);
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        float x = quad[i].x + device->viewX;
        float y = quad[i].y + device->viewY;
        v[i].position.x = (x + 1.0f) * 0.5f * static_cast<float>(w);
        v[i].position.y = (1.0f - y) * 0.5f * static_cast<float>(h);
        v[i].color = SDL_Color{255, 255, 255, 255};
        v[i].tex_coord.x = quad[i].u;
        v[i].tex_coord.y = quad[i].v;
    }
    if (device->software && DrawSized(device, v)) return;

    // A renderer that scales on its own (a GPU), or a quad of another shape.
    SDL_Texture* texture = SdlTextureFor(device->texture, device, device->alphaRef);
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, device->alphaTest ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(device->renderer, texture, v, 4, STRIP_INDICES, 6);
}

void SdlDrawTexturePixels(PlatDevice* device, SDL_Texture* texture, const SDL_Rect& src,
                          const SDL_FRect& dst) {
    if (!device || !device->renderer || !texture || src.w <= 0 || src.h <= 0) return;
    if (!BeginFrame(device)) return;
    int tw = 0, th = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0 || tw <= 0 || th <= 0) return;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    const float u0 = static_cast<float>(src.x) / static_cast<float>(tw);
    const float u1 = static_cast<float>(src.x + src.w) / static_cast<float>(tw);
    const float v0 = static_cast<float>(src.y) / static_cast<float>(th);
    const float v1 = static_cast<float>(src.y + src.h) / static_cast<float>(th);
    const SDL_Color white = {255, 255, 255, 255};
    SDL_Vertex v[4] = {
        {{dst.x + dst.w, dst.y}, white, {u1, v0}},
        {{dst.x, dst.y}, white, {u0, v0}},
        {{dst.x + dst.w, dst.y + dst.h}, white, {u1, v1}},
        {{dst.x, dst.y + dst.h}, white, {u0, v1}},
    };
    SDL_RenderGeometry(device->renderer, texture, v, 4, STRIP_INDICES, 6);
}
