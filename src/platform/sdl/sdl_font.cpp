// Fonts: faces from the program's own font files or, failing those, the
// nearest installed face the system finds (fontconfig on Linux, the font list
// of the registry on Windows); rasterised by SDL2_ttf.
//
// A font draws on the current device. The menu draws the same few lines every
// frame, so rendered lines are kept as textures (per text and colour) in a
// small cache that is emptied whenever the device changes.
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "platform/sdl/sdl_internal.h"

// Rendered lines kept per font; the menu shows at most a dozen at a time.
static constexpr size_t TEXT_CACHE_ENTRIES = 48;
// OpenType weight from which a face counts as bold.
static constexpr int BOLD_WEIGHT = 600;

namespace {

struct PrivateFont {
    std::string gamePath;  // as the game named it
    std::string filePath;  // where it really is
    std::string family;    // family name inside the file
};
std::vector<PrivateFont> privateFonts;  // main thread

struct CachedLine {
    std::string text;     // UTF-8
    uint32_t argb;        // colour it was rendered in
    SDL_Texture* sdl;     // the rendered line
    int width, height;    // pixels
    uint64_t generation;  // device generation the texture belongs to
    uint64_t lastUse;     // font's use counter at the last draw
};

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
        if (!x) return true;
    }
}

bool ContainsIgnoringAsciiCase(const char* text, const char* word) {
    for (; *text; ++text) {
        size_t i = 0;
        for (; word[i]; ++i) {
            char x = text[i], y = word[i];
            if (!x) return false;
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (x != y) break;
        }
        if (!word[i]) return true;
    }
    return false;
}

bool StartFontLibraries() {
    static bool ttf = false;
    if (!ttf) ttf = TTF_Init() == 0;
    return ttf;
}

// Longest line drawn, in bytes of UTF-8; the game's lines are at most 255
// characters, two bytes each at worst.
constexpr size_t UTF8_LINE_BYTES = 1024;


}  // namespace

struct PlatFont {
    TTF_Font* ttf;                  // the face at the asked size
    std::vector<CachedLine> lines;  // recently drawn lines
    uint64_t uses;                  // draws so far, for the cache's age
};

bool PlatAddFontResource(const char* path) {
    if (!path || !StartFontLibraries()) return false;
    char file[4096];
    if (!PlatResolvePath(path, file, sizeof file)) return false;
    TTF_Font* probe = TTF_OpenFont(file, 12);
    if (!probe) return false;
    const char* family = TTF_FontFaceFamilyName(probe);
    privateFonts.push_back({path, file, family ? family : ""});
    TTF_CloseFont(probe);
    return true;
}

bool PlatRemoveFontResource(const char* path) {
    if (!path) return false;
    for (size_t i = privateFonts.size(); i-- > 0;) {
        if (privateFonts[i].gamePath == path) {
            privateFonts.erase(privateFonts.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

PlatFont* PlatCreateFont(PlatDevice* device, const PlatFontDesc& desc) {
    if (!device || !StartFontLibraries()) return nullptr;
    const int size = desc.height < 0 ? -desc.height : desc.height;
    if (size == 0) return nullptr;

    // TTF point sizes are at 72 dpi: the size is the em height in pixels,
    // which is what a GDI character height means.
    TTF_Font* ttf = nullptr;
    for (size_t i = privateFonts.size(); i-- > 0 && !ttf;) {
        if (desc.face && EqualIgnoringAsciiCase(privateFonts[i].family.c_str(), desc.face)) {
            ttf = TTF_OpenFont(privateFonts[i].filePath.c_str(), size);
        }
    }
    if (!ttf) {
        std::string file;
        int index = 0;
        if (!SdlFindInstalledFace(desc, &file, &index)) return nullptr;
        ttf = TTF_OpenFontIndex(file.c_str(), size, index);
        if (!ttf) return nullptr;
    }
    const char* style = TTF_FontFaceStyleName(ttf);
    const bool faceIsBold = style && (ContainsIgnoringAsciiCase(style, "bold") ||
                                      ContainsIgnoringAsciiCase(style, "black") ||
                                      ContainsIgnoringAsciiCase(style, "heavy"));
    if (desc.weight >= BOLD_WEIGHT && !faceIsBold) TTF_SetFontStyle(ttf, TTF_STYLE_BOLD);

    auto* font = new PlatFont{};
    font->ttf = ttf;
    return font;
}

size_t SdlLatin1ToUtf8(const char* text, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) {
            if (n + 1 >= outSize) break;
            out[n++] = static_cast<char>(*p);
        } else {
            if (n + 2 >= outSize) break;
            out[n++] = static_cast<char>(0xC0 | (*p >> 6));
            out[n++] = static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    out[n] = 0;
    return n;
}

static void DropLine(CachedLine* line) {
    if (line->sdl && SdlGenerationAlive(line->generation)) SDL_DestroyTexture(line->sdl);
    line->sdl = nullptr;
}

void PlatReleaseFont(PlatFont* font) {
    if (!font) return;
    for (CachedLine& line : font->lines) DropLine(&line);
    TTF_CloseFont(font->ttf);
    delete font;
}

void PlatFontBegin(PlatFont*) {}
void PlatFontEnd(PlatFont*) {}


// The rendered line for this text and colour on the device, made when missing.
static CachedLine* LineFor(PlatFont* font, PlatDevice* device, const char* text,
                           uint32_t argb) {
    const uint64_t generation = SdlDeviceGeneration(device);
    CachedLine* slot = nullptr;
    for (CachedLine& line : font->lines) {
        if (line.generation != generation) {
            DropLine(&line);  // made for a device that is gone
            continue;
        }
        if (line.sdl && line.argb == argb && line.text == text) {
            line.lastUse = ++font->uses;
            return &line;
        }
    }
    for (CachedLine& line : font->lines) {
        if (!line.sdl) {
            slot = &line;
            break;
        }
    }
    if (!slot && font->lines.size() < TEXT_CACHE_ENTRIES) {
        font->lines.push_back(CachedLine{});
        slot = &font->lines.back();
    }
    if (!slot) {
        slot = &font->lines[0];
        for (CachedLine& line : font->lines) {
            if (line.lastUse < slot->lastUse) slot = &line;
        }
        DropLine(slot);
    }

    const SDL_Color colour = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                              static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font->ttf, text, colour);
    if (!surface) return nullptr;
    SDL_Texture* sdl = SDL_CreateTextureFromSurface(SdlDeviceRenderer(device), surface);
    const int width = surface->w, height = surface->h;
    SDL_FreeSurface(surface);
    if (!sdl) return nullptr;
    SDL_SetTextureScaleMode(sdl, SDL_ScaleModeNearest);
    *slot = CachedLine{text, argb, sdl, width, height, generation, ++font->uses};
    return slot;
}

int PlatDrawText(PlatFont* font, const char* text, const PlatRect& rect, uint32_t flags,
                 uint32_t argb) {
    if (!font || !text) return 0;
    const int lineHeight = TTF_FontHeight(font->ttf);
    PlatDevice* device = SdlCurrentDevice();
    if (!device || !*text || rect.right <= rect.left || rect.bottom <= rect.top) return lineHeight;

    char utf8[UTF8_LINE_BYTES];
    SdlLatin1ToUtf8(text, utf8, sizeof utf8);
    CachedLine* line = LineFor(font, device, utf8, argb);
    if (!line) return lineHeight;

    int x = rect.left;
    if (flags & DT_RIGHT) {
        x = rect.right - line->width;
    } else if (flags & DT_CENTER) {
        x = rect.left + (rect.right - rect.left - line->width) / 2;
    }
    const int y = rect.top;
    // Cut at the rectangle: only the part of the line inside it is drawn.
    const int x0 = x > rect.left ? x : rect.left;
    const int y0 = y;
    const int x1 = x + line->width < rect.right ? x + line->width : rect.right;
    const int y1 = y + line->height < rect.bottom ? y + line->height : rect.bottom;
    if (x1 <= x0 || y1 <= y0) return lineHeight;
    const SDL_Rect src = {x0 - x, y0 - y, x1 - x0, y1 - y0};
    const SDL_FRect dst = {static_cast<float>(x0), static_cast<float>(y0),
                           static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)};
    SdlDrawTexturePixels(device, line->sdl, src, dst);
    return lineHeight;
}
