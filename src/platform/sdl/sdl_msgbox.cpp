// Message boxes: a real modal dialog where there is a display, one line on
// standard error where there is none.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl/sdl_internal.h"

namespace {

std::string Utf8(const char* text) {
    std::string out(2 * std::strlen(text) + 1, '\0');
    out.resize(SdlLatin1ToUtf8(text, &out[0], out.size()));
    return out;
}

// One line, so that a reader of the log (or a test) sees one box per line.
std::string OneLine(const char* text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

// The box where no dialog can be shown: it counts as dismissed with OK.
int WriteBoxLine(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", OneLine(caption).c_str(), OneLine(text).c_str());
    std::fflush(stderr);
    return IDOK;
}

}  // namespace

int PlatMessageBox(PlatWindow* owner, const char* text, const char* caption, uint32_t style) {
    if (!text) text = "";
    if (!caption) caption = "Error";  // what Windows shows for a box without caption
    // With no display to show it on, SDL would still start a helper process
    // for every dialog just to learn that it cannot: say it at once instead.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) return WriteBoxLine(caption, text);
    // The dialog needs no video subsystem of its own, but starting video here
    // lets it be owned by our window when there is one (and puts our signal
    // handlers in place before the box can wait for anything).
    SdlEnsureVideo();
    // After SIGINT or SIGTERM the game is on its way out: no box may hold it.
    if (!SdlBeginBox()) return WriteBoxLine(caption, text);
    Uint32 flags = (style & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_Window* parent = (owner && owner->sdl) ? owner->sdl : nullptr;
    const int shown = SDL_ShowSimpleMessageBox(flags, Utf8(caption).c_str(), Utf8(text).c_str(),
                                               parent);
    SdlEndBox();
    // A box ended by a termination signal is not answered either.
    if (shown != 0) return WriteBoxLine(caption, text);
    // As on Windows, the focus goes back to the game once the box is gone;
    // without a window manager nothing else would give it back, and the keys
    // would go nowhere.
    PlatWindow* back = (owner && owner->sdl) ? owner : SdlFirstLiveWindow();
    if (back && (SDL_GetWindowFlags(back->sdl) & SDL_WINDOW_SHOWN)) {
        SDL_RaiseWindow(back->sdl);
        SDL_SetWindowInputFocus(back->sdl);
    }
    return IDOK;
}
