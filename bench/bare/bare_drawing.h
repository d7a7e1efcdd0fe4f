// The cheapest way SDL2 draws a match's picture, shared by the yardsticks
// (quelm-bare-loop and bench_draw_frame's bare side): every picture scaled
// once, at load, to the size it shows on screen (a mirrored fighter as a
// picture of its own), then copied unscaled, only the part inside the view.
// Text is the game's health font, rendered once per line.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform_tools.h"

namespace bare {

constexpr uint32_t ALPHA_REF = 8;  // the game's alpha test

// The renderer the game's device takes when QUELM_RENDERER decides: the
// accelerated one with vsync for "accelerated", else SDL's software renderer.
inline SDL_Renderer* Renderer(SDL_Window* window) {
    const char* choice = std::getenv("QUELM_RENDERER");
    const bool accelerated = choice && std::strcmp(choice, "accelerated") == 0;
    if (!window) return nullptr;
    return accelerated
               ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
               : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// A picture file, found as the game finds its files, decoded by the game's
// own decoders. False when it cannot be read or decoded.
inline bool DecodePictureFile(const std::string& path, PlatImage* image) {
    PlatFile* file = PlatOpenFileRead(path.c_str());
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
    bool ok = file && PlatGetFileSize(file, &size) && size <= SIZE_MAX;
    if (ok) bytes.resize(static_cast<size_t>(size));
    for (size_t filled = 0, got = 0; ok && filled < bytes.size(); filled += got) {
        ok = PlatReadFile(file, bytes.data() + filled, bytes.size() - filled, &got) && got > 0;
    }
    if (file) PlatCloseFile(file);
    return ok && PlatDecodeImageMemory(bytes.data(), bytes.size(), image);
}

// A picture file scaled to width x height (nearest texels, alpha cut at the
// alpha test's reference), mirrored left to right when asked. Null when the
// file cannot be read.
inline SDL_Texture* SizedPicture(SDL_Renderer* renderer, const std::string& path, int width,
                                 int height, bool mirrored) {
    PlatImage image;
    if (!DecodePictureFile(path, &image)) return nullptr;
    for (int i = 0; i < image.width * image.height; ++i) {
        const uint32_t p = image.pixels[i];
        image.pixels[i] = (p >> 24) >= ALPHA_REF ? (p | 0xFF000000u) : (p & 0x00FFFFFFu);
    }
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(image.pixels, image.width, image.height,
                                                           32, image.width * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* texture = nullptr;
    if (from && to) {
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_BlitScaled(from, nullptr, to, nullptr);
        if (mirrored) {
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to->pixels) + y * to->pitch);
                for (int l = 0, r = width - 1; l < r; ++l, --r) std::swap(row[l], row[r]);
            }
        }
        texture = SDL_CreateTextureFromSurface(renderer, to);
    }
    if (to) SDL_FreeSurface(to);
    if (from) SDL_FreeSurface(from);
    PlatFreeImage(&image);
    return texture;
}

// Copies a picture of its own size with its top-left corner at (x, y), only
// the part inside a view of viewW x viewH pixels.
inline void CopyClipped(SDL_Renderer* renderer, SDL_Texture* texture, int x, int y, int viewW,
                        int viewH, bool blend) {
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    const SDL_Rect quad = {x, y, w, h}, view = {0, 0, viewW, viewH};
    SDL_Rect shown;
    if (!SDL_IntersectRect(&quad, &view, &shown)) return;
    const SDL_Rect part = {shown.x - x, shown.y - y, shown.w, shown.h};
    SDL_SetTextureBlendMode(texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, texture, &part, &shown);
}

// The face fontconfig gives for the game's health font ("Courier", bold, 28
// pixels), bold by style where the face is not.
inline TTF_Font* HealthFont() {
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Courier"));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(700));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    TTF_Font* font = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        font = TTF_OpenFontIndex(reinterpret_cast<const char*>(file), 28, index);
    }
    FcPatternDestroy(match);
    if (font) {
        const char* style = TTF_FontFaceStyleName(font);
        if (!style || !std::strstr(style, "Bold")) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    return font;
}

// One line of text in opaque red, as the game draws the health numbers.
inline SDL_Texture* TextLine(SDL_Renderer* renderer, TTF_Font* font, const char* text) {
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 0, 0, 255});
    if (!surface) return nullptr;
    SDL_Texture* line = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    return line;
}

}  // namespace bare
