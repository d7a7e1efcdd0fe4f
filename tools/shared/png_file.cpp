/*
 * Packs the pixels into three bytes each and has libpng write them in one call; a failure is
 * printed and returned as false.
 */
#include "shared/png_file.h"

#include <png.h>

#include <cstdio>

bool WritePngFile(const char* tool, const std::filesystem::path& path,
                  const std::vector<uint32_t>& argb, int width, int height) {
    std::vector<uint8_t> rgb(argb.size() * 3);
    // 0xFF102030 becomes the bytes 10 20 30: each shift brings one colour down and the cast cuts
    // off the rest.
    for (size_t i = 0; i < argb.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
    if (!ok) std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), image.message);
    png_image_free(&image);
    return ok;
}
