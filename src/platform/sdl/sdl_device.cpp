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
// the processor anyway; a real GPU keeps the accelerated renderer.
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
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_internal.h"

// What Direct3D answers while a device cannot be drawn to.
static constexpr PlatResult PLAT_DEVICE_LOST = static_cast<PlatResult>(0x88760868u);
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

// The names GL gives for rasterisers that run on the processor.
bool NamesSoftwareRasteriser(const char* renderer) {
    static const char* const names[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                        "swiftshader"};
    for (const char* name : names) {
        const size_t length = std::strlen(name);
        for (const char* at = renderer; *at; ++at) {
            if (strncasecmp(at, name, length) == 0) return true;
        }
    }
    return false;
}

// What a program asked to probe GL answers, as its exit status.
constexpr int PROBE_GPU = 70;
constexpr int PROBE_PROCESSOR = 71;
constexpr int PROBE_NO_GL = 72;
// Set in the environment of the probing program.
constexpr const char* PROBE_VARIABLE = "QUELM_GL_PROBE";

// Who draws for a throw-away GL context on a hidden window (video started).
int AskGl() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) return PROBE_NO_GL;
    int answer = PROBE_NO_GL;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        using GetString = const unsigned char* (*)(unsigned int);
        constexpr unsigned int GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* name = getString ? getString(GL_RENDERER_NAME) : nullptr;
        if (name) {
            answer = NamesSoftwareRasteriser(reinterpret_cast<const char*>(name)) ? PROBE_PROCESSOR
                                                                                   : PROBE_GPU;
        }
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return answer;
}

// The probing program is this program again, stopped here before main. Mesa
// keeps a driver it loaded, its memory and (llvmpipe) a thread per core for as
// long as the display connection lives, context or not: asked in our own
// process, the question alone would cost more than the software renderer
// saves. Asked in a child that exits, it costs a few tens of milliseconds once.
__attribute__((constructor(101))) void AnswerGlProbe() {
    if (!std::getenv(PROBE_VARIABLE)) return;
    int answer = PROBE_NO_GL;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) answer = AskGl();
    _exit(answer);  // nothing of the program may run: no atexit, no main
}

// The answer of a child probing GL; PROBE_NO_GL when it cannot be asked.
int AskGlInChild() {
    std::vector<std::string> variables;
    for (char** v = environ; v && *v; ++v) variables.emplace_back(*v);
    variables.push_back(std::string(PROBE_VARIABLE) + "=1");
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    char name[] = "quelm-gl-probe";
    char* argv[] = {name, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) {
        return PROBE_NO_GL;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return PROBE_NO_GL;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : PROBE_NO_GL;
}

// Asked once: the answer does not change while the program runs. No GL at all
// answers false, and the accelerated attempt then fails as it always did.
bool GlDrawnByProcessor() {
    static int verdict = -1;  // main thread
    if (verdict < 0) verdict = AskGlInChild() == PROBE_PROCESSOR ? 1 : 0;
    return verdict == 1;
}

// The user's override of the hardware attempt's renderer: 1 software,
// 0 accelerated, -1 none.
int RendererOverride() {
    const char* value = std::getenv("QUELM_RENDERER");
    if (!value) return -1;
    if (strcasecmp(value, "software") == 0) return 1;
    if (strcasecmp(value, "accelerated") == 0) return 0;
    return -1;
}

SDL_Renderer* SoftwareRenderer(SDL_Window* window) {
    // SDL draws into the window's framebuffer (X11 shared memory) and fetches
    // it again itself after a resize.
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

SDL_Renderer* SdlCreateRenderer(SDL_Window* window, bool hardwareAttempt) {
    if (!window) return nullptr;
    if (!hardwareAttempt) return SoftwareRenderer(window);
    const int forced = RendererOverride();
    if (forced == 1 || (forced < 0 && GlDrawnByProcessor())) {
        if (SDL_Renderer* renderer = SoftwareRenderer(window)) return renderer;
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
}

// ---------------------------------------------------------------------------
// The device.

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

    SDL_Renderer* renderer = SdlCreateRenderer(window->sdl, hardwareAttempt);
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
    SDL_RendererInfo info;
    device->trustVsync = SDL_GetRendererInfo(renderer, &info) == 0 &&
                         (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
                         (info.flags & SDL_RENDERER_SOFTWARE) == 0;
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

SDL_Renderer* SdlDeviceRenderer(PlatDevice* device) { return device ? device->renderer : nullptr; }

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

void PlatDrawQuadStrip(PlatDevice* device) {
    if (!device || !device->renderer || !device->stream) return;
    if (device->stream->bytes.size() < QUAD_BYTES) return;
    // Without a texture Direct3D would draw the vertex colour; the game never
    // draws an untextured quad on purpose (a fighter without a picture has none
    // to show), so nothing is drawn.
    if (!device->texture) return;
    SDL_Texture* texture = SdlTextureFor(device->texture, device, device->alphaRef);
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, device->alphaTest ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);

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
