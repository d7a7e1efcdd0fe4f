// Message boxes: a real modal dialog where there is a display, one line on
// standard error where there is none.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sdl/sdl_internal.h"

namespace {

// The game's texts are 8-bit ANSI; SDL wants UTF-8. Bytes above 0x7F are
// taken as Latin-1 so that no text can make an invalid UTF-8 string.
std::string Latin1ToUtf8(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) {
            out += static_cast<char>(*p);
        } else {
            out += static_cast<char>(0xC0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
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

}  // namespace

int PlatMessageBox(PlatWindow* owner, const char* text, const char* caption, uint32_t style) {
    if (!text) text = "";
    if (!caption) caption = "Error";  // what Windows shows for a box without caption
    // With no display to show it on, SDL would still start a helper process
    // for every dialog just to learn that it cannot: say it at once instead.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        std::fprintf(stderr, "%s: %s\n", OneLine(caption).c_str(), OneLine(text).c_str());
        std::fflush(stderr);
        return IDOK;
    }
    // The dialog needs no video subsystem of its own, but starting video here
    // lets it be owned by our window when there is one.
    SdlEnsureVideo();
    Uint32 flags = (style & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_Window* parent = (owner && owner->sdl) ? owner->sdl : nullptr;
    std::string utf8Text = Latin1ToUtf8(text);
    std::string utf8Caption = Latin1ToUtf8(caption);
    if (SDL_ShowSimpleMessageBox(flags, utf8Caption.c_str(), utf8Text.c_str(), parent) != 0) {
        std::fprintf(stderr, "%s: %s\n", OneLine(caption).c_str(), OneLine(text).c_str());
        std::fflush(stderr);
        return IDOK;
    }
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
