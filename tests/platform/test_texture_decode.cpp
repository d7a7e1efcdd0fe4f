// Picture decoding: DDS (ImageMagick's and hand-made headers for the formats it
// does not write), BMP, PNG and TGA through SDL_image, and files that must fail.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "test_render_support.h"

using render_test::MakePicture;
using render_test::Picture;

namespace {

// Every case writes its pictures into a folder of its own, entered as the
// working directory: the game's paths are relative to it.
class TextureDecode : public ::testing::Test {
protected:
    // The assertion stops a test whose folder could not be made, so no picture is written into the
    // directory the tests were started from. Each test has its own fixture object, and the
    // destructor of folder_ goes back to the old directory and removes the files.
    void SetUp() override { ASSERT_TRUE(folder_.Enter("quelm-decode")); }
    RunFolder folder_;
};

// Colours along one line through colour space (DXT's home ground), changing
// from pixel to pixel, so the error left is the format's own rounding.
Picture Gradient(int width, int height, bool alpha) {
    // The colour depends on x + y alone. One step adds 8 to red, takes 6 from green and adds 4 to
    // blue, which is a straight line in colour space. At 16 by 16, the largest size asked for
    // here, t ends at 30 and the channels at 240, 75 and 152, so no colour channel runs over into
    // its neighbour.
    Picture p = MakePicture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t t = static_cast<uint32_t>(x + y);
            const uint32_t a = alpha ? 10 * t : 255;
            p.At(x, y) = a << 24 | (8 * t) << 16 | (255 - 6 * t) << 8 | (32 + 4 * t);
        }
    }
    return p;
}

// A few unrelated colours, so that a swapped channel or a wrong row shows.
Picture Patchwork(int width, int height, bool alpha) {
    static const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                       0xFF123456, 0xFFFEDCBA, 0xFF000000, 0xFFFFFFFF};
    Picture p = MakePicture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each row starts three colours further on. In a 5 x 3 picture the rows begin with
            // entries 0, 3 and 6, so a picture upside down or a row read from the wrong place does
            // not match.
            uint32_t c = colours[(x + 3 * y) % 8];
            // The table's alpha byte is masked out and replaced by a value that changes with both
            // coordinates; at (4, 2) it is (148 + 182) % 256 = 74. At (0, 0) it is 0 over pure
            // red, so the exact comparisons also demand that the colour under a fully transparent
            // pixel survives.
            if (alpha) c = (c & 0x00FFFFFF) | static_cast<uint32_t>((x * 37 + y * 91) % 256) << 24;
            p.At(x, y) = c;
        }
    }
    return p;
}

struct Difference {
    int maxError = 0;   // largest per-channel difference
    double mean = 0;    // mean per-channel difference
};

// Both pictures hold one 32-bit ARGB value a pixel, without padding between rows. The size of got
// is not looked at here: callers must check it first, because the loop reads as many pixels from
// got as expected has.
Difference Compare(const Picture& expected, const PlatImage& got, bool withAlpha) {
    Difference d;
    long total = 0;
    // Channel 0 is the lowest byte, blue, and channel 3 is alpha. With alpha compared, an opaque
    // source also requires the decoder to fill in 255.
    const int channels = withAlpha ? 4 : 3;
    for (int i = 0; i < expected.width * expected.height; ++i) {
        for (int c = 0; c < channels; ++c) {
            int a = static_cast<int>((expected.argb[i] >> (8 * c)) & 0xFF);
            int b = static_cast<int>((got.pixels[i] >> (8 * c)) & 0xFF);
            int e = a > b ? a - b : b - a;
            total += e;
            if (e > d.maxError) d.maxError = e;
        }
    }
    // The divisor is the number of channel values compared, so 5 x 3 pixels with alpha are
    // averaged over 60 values. The mean catches a picture that is slightly wrong everywhere, which
    // the largest error alone would let through.
    d.mean = static_cast<double>(total) / (expected.width * expected.height * channels);
    return d;
}

// --- Formats SDL_image decodes ------------------------------------------------

TEST_F(TextureDecode, ImageLibraryFormatsDecodeExactly) {
    struct Case {
        const char* file;
        bool alpha;
        bool pillow;  // written by Pillow instead of ImageMagick
    };
    // Odd sizes, so a row pitch taken for the width shows.
    const Case cases[] = {{"decode_picture.bmp", false, false},
                          {"decode_picture.png", true, false},
                          {"decode_picture.tga", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Picture source = Patchwork(5, 3, c.alpha);
        // The assertion leaves the whole test when a writer fails; decoding would otherwise blame
        // the decoder for a picture that was never made.
        ASSERT_TRUE(c.pillow ? render_test::WriteWithPillow(source, c.file)
                             : render_test::WriteWithConvert(source, c.file));
        PlatImage image;
        ASSERT_TRUE(render_test::DecodeFile(c.file, &image));
        ASSERT_EQ(image.width, 5);
        ASSERT_EQ(image.height, 3);
        EXPECT_EQ(Compare(source, image, true).maxError, 0);
        // The same PlatImage receives the decode from memory below, so the pixels of the first
        // decode are released before the pointer is replaced.
        PlatFreeImage(&image);

        // From memory there is no file name: a TGA must still be recognised.
        const std::vector<uint8_t> bytes = render_test::ReadBytes(c.file);
        ASSERT_TRUE(PlatDecodeImageMemory(bytes.data(), bytes.size(), &image));
        EXPECT_EQ(Compare(source, image, true).maxError, 0);
        PlatFreeImage(&image);
    }
}

// --- DDS written by ImageMagick ---------------------------------------------------

TEST_F(TextureDecode, DdsFromImageMagickMatchesItsSource) {
    struct Case {
        const char* compression;
        int width, height;
        bool alpha;
        // The limit also picks the source picture in the loop: 0 means an exact format and takes
        // the patchwork, anything else takes the gradient.
        int maxError;     // per channel
        double maxMean;   // per channel
    };
    const Case cases[] = {
        {"none", 7, 5, true, 0, 0},     // A8R8G8B8
        {"none", 7, 5, false, 0, 0},    // R8G8B8, 24 bits a pixel
        {"dxt1", 16, 16, false, 16, 4},
        {"dxt3", 16, 12, true, 16, 4},
        {"dxt5", 16, 16, true, 16, 4},
        {"dxt5", 13, 7, true, 16, 4},   // partial blocks at the right and bottom
        {"dxt1", 2, 3, false, 16, 4},   // smaller than one block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compression << " " << c.width << "x" << c.height
                                        << (c.alpha ? " alpha" : " opaque"));
        // DXT keeps two end colours for each 4 x 4 block and derives the rest from them. The
        // patchwork's unrelated colours could not come back within 16 of their source, while the
        // gradient's nearly can. The exact formats get the patchwork, which shows swapped channels
        // better.
        const Picture source = c.maxError == 0 ? Patchwork(c.width, c.height, c.alpha)
                                               : Gradient(c.width, c.height, c.alpha);
        // The name holds only the compression, so cases with the same one write over each other's
        // file. That works because each picture is decoded before the next case writes.
        const std::string file = std::string("decode_") + c.compression + ".dds";
        ASSERT_TRUE(render_test::WriteWithConvert(
            source, file,
            std::string("-define dds:compression=") + c.compression + " -define dds:mipmaps=0"));
        PlatImage image;
        ASSERT_TRUE(render_test::DecodeFile(file, &image));
        // These must hold before Compare indexes the pixels. They also test the cropping: 13 x 7
        // is stored as 4 x 2 blocks, which cover 16 x 8 pixels, but the picture handed back must
        // be 13 x 7.
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        const Difference d = Compare(source, image, true);
        // For the uncompressed cases both limits are 0, so these two checks then demand equality
        // in each channel, alpha included.
        EXPECT_LE(d.maxError, c.maxError);
        EXPECT_LE(d.mean, c.maxMean);
        PlatFreeImage(&image);
    }
}

// --- Uncompressed formats ImageMagick does not write: headers made here -------

std::vector<uint8_t> DdsHeader(uint32_t width, uint32_t height, uint32_t pfFlags, uint32_t fourCC,
                               uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // The 4 magic bytes and the 124-byte header. What is not put below stays 0, the row pitch and
    // the mipmap count among it, so a decoder has to work out the row length from the width and
    // the bits a pixel. The caller appends the pixels.
    std::vector<uint8_t> h(128, 0);
    // Writes v little-endian whatever the host's byte order: 0x1007 becomes 07 10 00 00. The
    // offset counts from the start of the file, magic included.
    auto put = [&h](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(h.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007);  // caps, height, width, pixel format
    // DDS stores the height before the width; the broken files below rely on the same offsets, 12
    // and 16.
    put(12, height);
    put(16, width);
    // The pixel format is a structure of its own inside the header and starts with its own size,
    // 32 bytes.
    put(76, 32);
    put(80, pfFlags);
    put(84, fourCC);
    put(88, bits);
    put(92, r);
    put(96, g);
    put(100, b);
    put(104, a);
    put(108, 0x1000);
    return h;
}

// Leaves out the terminating zero, so the decoder gets just the characters and must go by the
// length it is given.
std::vector<uint8_t> Text(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// Bits for the pixel format's flags word. ALPHAPIXELS is added to RGB and decides whether the
// alpha mask counts: the same masks and bytes below give 0x44112233 with it and 0xFF112233 without
// it.
constexpr uint32_t RGB = 0x40, ALPHAPIXELS = 0x1, LUMINANCE = 0x20000, FOURCC = 0x4;

TEST_F(TextureDecode, DdsChannelMasksGiveTheRightColours) {
    struct Case {
        const char* name;
        uint32_t flags, bits, r, g, b, a;
        std::vector<uint8_t> pixel;  // one pixel, little-endian
        uint32_t expected;
    };
    // Narrow channels must be widened to the full 0 to 255, not merely shifted. Mid green is the
    // value 0x0400: green is 32 of 63, which becomes 0x82, where a plain shift would give 0x80. In
    // A4R4G4B4 the value 0x8F5A doubles each digit to 88 FF 55 AA, and two alpha bits of binary 10
    // are 2 of 3, or 0xAA. Without usable alpha the result is opaque, and L8 copies its one
    // channel into red, green and blue.
    const Case cases[] = {
        {"R5G6B5 red", RGB, 16, 0xF800, 0x07E0, 0x001F, 0, {0x00, 0xF8}, 0xFFFF0000},
        {"R5G6B5 mid green", RGB, 16, 0xF800, 0x07E0, 0x001F, 0, {0x00, 0x04}, 0xFF008200},
        {"X1R5G5B5 blue, top bit ignored", RGB, 16, 0x7C00, 0x03E0, 0x001F, 0, {0x1F, 0x80},
         0xFF0000FF},
        {"A1R5G5B5 transparent green", RGB | ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000,
         {0xE0, 0x03}, 0x0000FF00},
        {"A1R5G5B5 opaque green", RGB | ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000,
         {0xE0, 0x83}, 0xFF00FF00},
        {"A4R4G4B4", RGB | ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, {0x5A, 0x8F},
         0x88FF55AA},
        {"A8B8G8R8", RGB | ALPHAPIXELS, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000,
         {0x11, 0x22, 0x33, 0x44}, 0x44112233},
        {"X8R8G8B8 ignores the spare byte", RGB, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0,
         {0x33, 0x22, 0x11, 0x00}, 0xFF112233},
        {"A8R8G8B8", RGB | ALPHAPIXELS, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000,
         {0x33, 0x22, 0x11, 0x44}, 0x44112233},
        {"an alpha mask without the alpha flag is opaque", RGB, 32, 0x00FF0000, 0x0000FF00,
         0x000000FF, 0xFF000000, {0x33, 0x22, 0x11, 0x44}, 0xFF112233},
        {"X8B8G8R8", RGB, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, {0x11, 0x22, 0x33, 0x44},
         0xFF112233},
        {"R8G8B8", RGB, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, {0x33, 0x22, 0x11},
         0xFF112233},
        {"B8G8R8", RGB, 24, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, {0x11, 0x22, 0x33},
         0xFF112233},
        {"A2R10G10B10 white, half alpha", RGB | ALPHAPIXELS, 32, 0x3FF00000, 0x000FFC00,
         0x000003FF, 0xC0000000, {0xFF, 0xFF, 0xFF, 0xBF}, 0xAAFFFFFF},
        {"L8", LUMINANCE, 8, 0xFF, 0, 0, 0, {0x80}, 0xFF808080},
    };
    // A row of a few pixels: a converter that steps wrongly from one pixel to
    // the next shows in the second.
    constexpr uint32_t ROW = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = DdsHeader(ROW, 1, c.flags, 0, c.bits, c.r, c.g, c.b, c.a);
        // The pixels follow each other without row padding. At 24 bits the row is 15 bytes and the
        // file ends there, so a decoder that expects rows rounded up to 16 bytes, or reads four
        // bytes for the last pixel, goes past the end.
        for (uint32_t i = 0; i < ROW; ++i) file.insert(file.end(), c.pixel.begin(), c.pixel.end());
        PlatImage image;
        ASSERT_TRUE(PlatDecodeImageMemory(file.data(), file.size(), &image));
        for (uint32_t i = 0; i < ROW; ++i) {
            EXPECT_EQ(image.pixels[i], c.expected) << "pixel " << i << ": " << std::hex << image.pixels[i];
        }
        PlatFreeImage(&image);
    }
}

// --- Files that must fail, and must not crash ------------------------------------

TEST_F(TextureDecode, BrokenFilesFailWithoutReadingPastThem) {
    // The broken files start from a good one, so that each changed copy has a single defect and is
    // refused for that reason.
    const Picture source = Gradient(8, 8, false);
    ASSERT_TRUE(render_test::WriteWithConvert(source, "broken_base.dds",
                                              "-define dds:compression=dxt1 -define dds:mipmaps=0"));
    const std::vector<uint8_t> dxt1 = render_test::ReadBytes("broken_base.dds");
    // The cases below depend on this layout, with no mipmaps after the picture: 8 x 8 pixels are 2
    // x 2 blocks of 8 bytes each, 160 bytes with the header.
    ASSERT_EQ(dxt1.size(), 128u + 4 * 8);  // four DXT1 blocks

    // Works on a copy, so the good file stays as it was for the next case. The value goes in
    // little-endian, as in DdsHeader.
    auto with = [&dxt1](size_t at, uint32_t value) {
        std::vector<uint8_t> b = dxt1;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    // The size must not exceed that of the good file, as the range is taken from it without a
    // check.
    auto cut = [&dxt1](size_t size) { return std::vector<uint8_t>(dxt1.begin(), dxt1.begin() + size); };
    std::vector<uint8_t> rgb32 = DdsHeader(4, 4, RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    rgb32.resize(128 + 4 * 4 * 4 - 1);  // one byte short

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // with changes one field, so the other side stays 8. A height of 16384 then needs 2 x 4096
    // blocks, 65536 bytes, against the 32 that are there. A height of 0xFFFFFFFF tests the
    // arithmetic itself: rounding up to whole blocks in 32 bits would give 0xFFFFFFFF + 3 = 2, no
    // rows at all, and the body would seem long enough.
    const Case cases[] = {
        {"empty", {}},
        {"magic only", cut(4)},
        {"header cut short", cut(127)},
        {"last block cut short", cut(dxt1.size() - 1)},
        {"no blocks at all", cut(128)},
        {"header size not 124", with(4, 100)},
        {"width 0", with(16, 0)},
        {"height 0", with(12, 0)},
        {"huge width", with(16, 100000)},
        {"huge sides, tiny body", with(12, 16384)},
        {"4G by 4G", with(12, 0xFFFFFFFF)},
        {"unknown compression", with(84, 0x32495441)},  // "ATI2"
        {"no format flags", with(80, 0)},
        {"uncompressed one byte short", rgb32},
        {"12 bits a pixel", DdsHeader(1, 1, RGB, 0, 12, 0xF00, 0xF0, 0xF, 0)},
        {"not a picture", {'D', 'D', 'X', ' ', 1, 2, 3, 4, 5, 6, 7, 8}},
        // A TGA header claiming 65280 x 61184 in 60 bytes (found by fuzzing):
        // refused before 16 GiB are asked for.
        {"TGA of impossible sides",
         {0x2f, 0x00, 0x02, 0x00, 0x00, 0xff, 0xff, 0xdb, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff,
          0x00, 0xef, 0x20, 0x08, 0x00, 0x00, 0x00, 0xff, 0xff, 0xdb, 0x00, 0x00, 0xff, 0x00,
          0x00, 0xff, 0x00, 0x3f, 0x25, 0xff, 0x00, 0x00, 0x4a, 0x00, 0xff, 0xff, 0x5b, 0x4f,
          0xff, 0xff, 0x49, 0x4c, 0x45, 0x2e, 0x00}},
        // A picture, but of a kind no game file comes in: not handed to a parser.
        {"SVG", Text("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                     "<rect width='4' height='4' fill='red'/></svg>")},
        {"XPM", Text("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatImage image;
        // For the empty case data() may be a null pointer, with a size of 0.
        EXPECT_FALSE(PlatDecodeImageMemory(c.bytes.data(), c.bytes.size(), &image));
        // A failed decode must leave nothing for the caller to free, which is why this loop has no
        // PlatFreeImage.
        EXPECT_EQ(image.pixels, nullptr);
        // The bytes go through the file path as well. The name is the same for each case, so a
        // failed write has to stop the test, or the previous case's file would be tried again. The
        // TGA, SVG and XPM cases carry the .dds ending too.
        ASSERT_TRUE(render_test::WriteBytes("broken.dds", c.bytes));
        EXPECT_EQ(PlatCreateTextureFromFile("broken.dds"), nullptr);
    }
    EXPECT_EQ(PlatCreateTextureFromFile("no such picture.dds"), nullptr);
}

TEST_F(TextureDecode, TextureFromAWindowsStylePath) {
    ::mkdir("decode_media", 0755);
    // Unequal sides, so a width and height given back in the wrong order would show below.
    const Picture source = Patchwork(3, 2, false);
    ASSERT_TRUE(render_test::WriteWithConvert(source, "decode_media/round.dds",
                                              "-define dds:compression=none -define dds:mipmaps=0"));
    // The path differs from the one written in its separator and in the case of both the folder
    // and the file name. All of that has to be resolved even where file names are case-sensitive.
    PlatTexture* texture = PlatCreateTextureFromFile("Decode_Media\\ROUND.dds");
    ASSERT_NE(texture, nullptr);
    PlatReleaseTexture(texture);
    int w = 0, h = 0;
    // The size is read through the same kind of path, after the texture has been released, so it
    // cannot come from a live texture. w and h start at 0, which no correct answer leaves in
    // place.
    EXPECT_TRUE(PlatReadPictureSize("Decode_Media\\ROUND.dds", &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
}

}  // namespace
