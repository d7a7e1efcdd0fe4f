// The tools' PNG output: a frame read back from the device, or a sheet made
// of them, written as an RGB file with libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes 0xAARRGGBB pixels, rows from the top, as an RGB PNG (alpha dropped).
// False, with a line naming `tool` and the file on standard error, when the
// file cannot be written.
bool WritePngFile(const char* tool, const std::filesystem::path& path,
                  const std::vector<uint32_t>& argb, int width, int height);
