// What the SDL half of the backend asks of a Linux host: whether there is a
// display for dialogs, who draws OpenGL, and which installed font file is the
// nearest to a family name (fontconfig).
#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sdl/sdl_internal.h"

bool SdlHostHasDesktop() {
    // With no display to show it on, SDL would still start a helper process
    // for every dialog just to learn that it cannot.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

namespace {

namespace fs = std::filesystem;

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

// The probe runs beside start-up: it is started with the first window, and its
// answer is waited for only when a device made before it came first draws.
struct GlProbe {
    pid_t child = 0;  // the probing program while it runs, else 0
    int answer = -1;  // PROBE_*, once known
};
GlProbe glProbe;  // main thread

// The answer is kept for the display it was given on, so that a start on a
// display already asked about does not ask again: the probe (Mesa loading a
// GL driver in a child) takes longer than the rest of start-up. An answer is
// an empty file named for a hash of the display and the answer, in the
// user's cache folder; its age is its modification time. Nothing is read
// from it but its name, and a missing or unwritable folder only means asking.
constexpr const char* ANSWER_NAMES[] = {"gpu", "processor", "none"};  // PROBE_GPU + i
constexpr auto ANSWER_LIFETIME = std::chrono::hours(24 * 7);  // then asked again

// The folder answers are kept in; empty when the user has none.
fs::path AnswerFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return fs::path(cache) / "quelm-skydrift";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return fs::path(home) / ".cache" / "quelm-skydrift";
    return {};
}

// What identifies the display asked about: the video driver and the name and
// desktop mode SDL gives for its first screen. The display's number is left
// out: a display server started for a session (Xvfb, a remote desktop) gets
// a new one each time, and the answer is the same for all of them.
std::string DisplayKey() {
    std::string key = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* name = SDL_GetDisplayName(0);
    key += std::string("|") + (name ? name : "");
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        key += "|" + std::to_string(mode.w) + "x" + std::to_string(mode.h) + "@" +
               std::to_string(mode.refresh_rate);
    }
    return key;
}

// "renderer-<hash of the display>-<answer>" (FNV-1a, 64 bits).
fs::path AnswerFile(const fs::path& folder, const std::string& key, int answer) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ull;
    char name[64];
    std::snprintf(name, sizeof name, "renderer-%016llx-%s", static_cast<unsigned long long>(hash),
                  ANSWER_NAMES[answer - PROBE_GPU]);
    return folder / name;
}

// The answer kept for this display, -1 when none is (or it is too old).
int KeptAnswer() {
    const fs::path folder = AnswerFolder();
    if (folder.empty()) return -1;
    const std::string key = DisplayKey();
    for (int answer = PROBE_GPU; answer <= PROBE_NO_GL; ++answer) {
        std::error_code failed;
        const auto written = fs::last_write_time(AnswerFile(folder, key, answer), failed);
        if (failed) continue;
        const auto age = fs::file_time_type::clock::now() - written;
        if (age >= fs::file_time_type::duration::zero() && age < ANSWER_LIFETIME) return answer;
    }
    return -1;
}

void KeepAnswer(int answer) {
    const fs::path folder = AnswerFolder();
    if (folder.empty()) return;
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) return;
    const std::string key = DisplayKey();
    for (int other = PROBE_GPU; other <= PROBE_NO_GL; ++other) {
        if (other != answer) fs::remove(AnswerFile(folder, key, other), failed);
    }
    const fs::path file = AnswerFile(folder, key, answer);
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (f) std::fclose(f);
    fs::last_write_time(file, fs::file_time_type::clock::now(), failed);
}

// Starts the probing program, this program again, which answers by its exit
// status; or takes the answer kept for this display.
void StartGlProbe() {
    if (glProbe.answer >= 0 || glProbe.child > 0) return;
    // SDL's dummy video driver has no GL to ask about.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "dummy") == 0) {
        glProbe.answer = PROBE_NO_GL;
        return;
    }
    glProbe.answer = KeptAnswer();
    if (glProbe.answer >= 0) return;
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
        glProbe.answer = PROBE_NO_GL;
        return;
    }
    glProbe.child = child;
}

// The probe's answer, waiting for it when asked to; -1 while it is still
// running and not waited for. It does not change while the program runs.
int GlProbeAnswer(bool wait) {
    if (glProbe.answer < 0 && glProbe.child == 0) StartGlProbe();
    if (glProbe.answer >= 0) return glProbe.answer;
    int status = 0;
    pid_t got = 0;
    do {
        got = waitpid(glProbe.child, &status, wait ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return -1;
    const bool answered = got == glProbe.child && WIFEXITED(status) &&
                          WEXITSTATUS(status) >= PROBE_GPU && WEXITSTATUS(status) <= PROBE_NO_GL;
    glProbe.child = 0;
    glProbe.answer = answered ? WEXITSTATUS(status) : PROBE_NO_GL;
    // A probe that could not run to its answer (a signal, say) is not kept.
    if (answered) KeepAnswer(glProbe.answer);
    return glProbe.answer;
}

}  // namespace

void SdlHostStartGlProbe() { StartGlProbe(); }

SdlGlAnswer SdlHostGlAnswer(bool wait) {
    switch (GlProbeAnswer(wait)) {
        case PROBE_GPU: return SdlGlAnswer::Gpu;
        case PROBE_PROCESSOR: return SdlGlAnswer::Processor;
        case PROBE_NO_GL: return SdlGlAnswer::NoGl;
        default: return SdlGlAnswer::NotYetKnown;
    }
}

// fontconfig always has a face, substituted when the family is missing.
bool SdlFindInstalledFace(const PlatFontDesc& desc, std::string* file, int* index) {
    static bool started = false;  // main thread
    if (!started) started = FcInit() == FcTrue;
    if (!started) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(desc.face ? desc.face : ""));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        FcWeightFromOpenType(desc.weight > 0 ? desc.weight : 400));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
    return ok;
}

