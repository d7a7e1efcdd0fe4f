// Any bytes as a picture file (a character's frame, the obstacle, the
// background): the decoder must neither crash nor read outside them, and what
// it accepts must be a whole picture of a sane size. The header reader that
// sizes a picture before it is decoded must read the same sides the decoder
// gives, from the whole file or from its first bytes alone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/platform_tools.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    std::copy(data, data + size, copy);
    PlatImage image;
    const bool ok = PlatDecodeImageMemory(copy, size, &image);
    int headerWidth = 0, headerHeight = 0;
    const bool sized = PlatReadPictureSizeMemory(copy, size, size, &headerWidth, &headerHeight);
    Check(!sized || (headerWidth > 0 && headerHeight > 0));
    // The first bytes of a longer file, as the file reader reads them (all of
    // a JPEG's, whose frame header may come late).
    const bool jpeg = size >= 2 && copy[0] == 0xFF && copy[1] == 0xD8;
    const size_t head = jpeg ? size : std::min<size_t>(size, 4096);
    int headWidth = 0, headHeight = 0;
    const bool headSized = PlatReadPictureSizeMemory(copy, head, size, &headWidth, &headHeight);
    std::free(copy);
    if (ok) {
        Check(sized && headerWidth == image.width && headerHeight == image.height);
        Check(!headSized || (headWidth == image.width && headHeight == image.height));
    }
    if (!ok) {
        Check(image.pixels == nullptr);
        return 0;
    }
    Check(image.width > 0 && image.height > 0 && image.pixels != nullptr);
    Check(image.width <= 16384 && image.height <= 16384);
    // The last pixel: a buffer smaller than width x height shows here (a small
    // input can declare a picture of many megapixels, so not every pixel).
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    volatile uint32_t sink = image.pixels[0] ^ image.pixels[count - 1];
    (void)sink;
    PlatFreeImage(&image);
    Check(image.pixels == nullptr && image.width == 0);
    return 0;
}
