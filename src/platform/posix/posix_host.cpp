// What the SDL half of the backend asks of a Linux host: whether there is a
// display for dialogs, who draws OpenGL, and which installed font file is the
// nearest to a family name (fontconfig).
#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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


}  // namespace

// Asked once: the answer does not change while the program runs. No GL at all
// answers false, and the accelerated attempt then fails as it always did.
bool SdlGlDrawnByProcessor() {
    static int verdict = -1;  // main thread
    if (verdict < 0) verdict = AskGlInChild() == PROBE_PROCESSOR ? 1 : 0;
    return verdict == 1;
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

