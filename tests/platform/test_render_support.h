// Pictures for the renderer and texture tests: written as PAM files and turned
// into BMP, PNG, TGA or DDS by ImageMagick, so that our decoders are checked
// against an independent writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform_tools.h"

namespace render_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // rows from the top

    uint32_t& At(int x, int y) { return argb[static_cast<size_t>(y) * width + x]; }
    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

inline Picture MakePicture(int width, int height, uint32_t fill = 0) {
    Picture p;
    p.width = width;
    p.height = height;
    p.argb.assign(static_cast<size_t>(width) * height, fill);
    return p;
}

// RGB_ALPHA when any pixel is not opaque, so ImageMagick sees an opaque
// picture as one.
inline bool WritePam(const Picture& p, const std::string& path) {
    bool alpha = false;
    for (uint32_t c : p.argb) alpha |= (c >> 24) != 0xFF;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                 p.width, p.height, alpha ? 4 : 3, alpha ? "RGB_ALPHA" : "RGB");
    for (uint32_t c : p.argb) {
        unsigned char px[4] = {static_cast<unsigned char>(c >> 16),
                               static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c),
                               static_cast<unsigned char>(c >> 24)};
        std::fwrite(px, 1, alpha ? 4 : 3, f);
    }
    return std::fclose(f) == 0;
}

// Converts the picture with ImageMagick; extraArgs go before the output name.
inline bool WriteWithConvert(const Picture& p, const std::string& path,
                             const std::string& extraArgs = "") {
    const std::string pam = path + ".pam";
    if (!WritePam(p, pam)) return false;
    const std::string command =
        "convert '" + pam + "' " + extraArgs + " '" + path + "' >/dev/null 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    std::remove(pam.c_str());
    return ok;
}

// Pillow's TGA writer stores rows bottom-up as the format's origin flag says;
// ImageMagick 6 stores them top-down under the same flag, so it cannot serve
// as the reference for TGA.
inline bool WriteWithPillow(const Picture& p, const std::string& path) {
    const std::string raw = path + ".rgba";
    FILE* f = std::fopen(raw.c_str(), "wb");
    if (!f) return false;
    for (uint32_t c : p.argb) {
        unsigned char px[4] = {static_cast<unsigned char>(c >> 16),
                               static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c),
                               static_cast<unsigned char>(c >> 24)};
        std::fwrite(px, 1, 4, f);
    }
    if (std::fclose(f) != 0) return false;
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "Image.frombytes('RGBA', (int(sys.argv[1]), int(sys.argv[2])), "
        "open(sys.argv[3], 'rb').read()).save(sys.argv[4])\" " +
        std::to_string(p.width) + " " + std::to_string(p.height) + " '" + raw + "' '" + path +
        "' >/dev/null 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    std::remove(raw.c_str());
    return ok;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A picture file, found as the game finds its files, decoded by the game's
// decoders. False (the image empty) when it cannot be read or decoded.
inline bool DecodeFile(const std::string& path, PlatImage* image) {
    char real[4096];
    if (!PlatResolvePath(path.c_str(), real, sizeof real)) return false;
    const std::vector<uint8_t> bytes = ReadBytes(real);
    return PlatDecodeImageMemory(bytes.data(), bytes.size(), image);
}

}  // namespace render_test

#include "characters/characters.h"
#include "match/match_state.h"

namespace render_test {

// Gives the fighter a one-frame character whose frame shows `texture`
// (null: a frame without a picture), as the clip playback would.
inline void ShowTexture(Fighter* fighter, PlatTexture* texture) {
    static Character characters[2];
    static AnimationClip clips[2];
    const int i = fighter == &fighter2 ? 1 : 0;
    clips[i] = AnimationClip{};
    clips[i].frameCount = 1;
    clips[i].textures.assign(1, texture);
    characters[i] = Character{};
    characters[i].clips[CLIP_DEFAULT] = &clips[i];
    fighter->character = &characters[i];
    fighter->clipIndex = CLIP_DEFAULT;
    fighter->shownClip = CLIP_DEFAULT;
    fighter->shownFrame = 0;
}

// A fighter that shows nothing at all: no character.
inline void ShowNothing(Fighter* fighter) {
    fighter->character = nullptr;
    fighter->shownClip = -1;
}

}  // namespace render_test
