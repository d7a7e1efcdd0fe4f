// What tools and tests need from the platform beyond the game's contract:
// reading pixels back, decoding pictures to memory (the decoders every
// picture load goes through), textures made from pixels, and where a game
// path really leads. The game itself never calls these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Reads the back buffer (after drawing, before Present) as 0xAARRGGBB, row by
// row from the top.
bool PlatReadBackBuffer(PlatDevice* device, uint32_t* pixels, int width, int height);

// A texture from 32-bit 0xAARRGGBB pixels, rows from the top.
PlatTexture* PlatCreateTextureFromPixels(const uint32_t* pixels, int width, int height);

// Decoded pictures: 0xAARRGGBB, rows from the top, on any thread.
struct PlatImage {
    int width = 0;
    int height = 0;
    uint32_t* pixels = nullptr;  // width * height, owned by the image
};
// A picture file's bytes decoded, as PlatCreateTextureFromFile and every
// upload decode them.
bool PlatDecodeImageMemory(const uint8_t* data, size_t size, PlatImage* image);
// What PlatReadPictureSize reads from a file's bytes; `data` may be only the
// file's first bytes when fileSize says how long the whole file is.
bool PlatReadPictureSizeMemory(const uint8_t* data, size_t size, uint64_t fileSize, int* width,
                               int* height);
void PlatFreeImage(PlatImage* image);

// The file-system path a game path maps to. False when out is too small.
bool PlatResolvePath(const char* path, char* out, size_t outSize);
