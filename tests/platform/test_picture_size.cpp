// Picture sizes read from headers before anything is decoded, and the largest
// texture the display takes: ImageMagick's and Pillow's files of every format
// the game reads, on either side of the limit, and headers that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "test_render_support.h"

namespace {

using render_test::MakePicture;

// Each test works in a folder of its own that SetUp enters, so the bare file names used for
// writing, reading and decoding all meet there. The member keeps that folder for as long as the
// test object lives.
class PictureSize : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.Enter("quelm-picture-size")); }
    RunFolder folder_;
};

TEST_F(PictureSize, HeadersGiveTheDecodedSidesAndTheLimitHoldsForEveryFormat) {
    // No device has reported its largest texture here.
    ASSERT_EQ(PlatLargestTextureSide(), 8192);
    // An empty convertArgs still means ImageMagick, just without extra options; only null selects
    // Pillow.
    struct Format {
        const char* file;
        const char* convertArgs;  // null: written by Pillow
    };
    const Format formats[] = {
        {"picture.png", ""},
        {"picture.bmp", ""},
        {"picture.tga", nullptr},
        {"picture.jpg", ""},
        {"picture-none.dds", "-define dds:compression=none -define dds:mipmaps=0"},
        {"picture-dxt1.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0"},
    };
    struct Sides {
        int width, height;
    };
    // 5x3 is no multiple of the 4x4 blocks of DXT1, so a size rounded up to whole blocks, 8x4,
    // would show. The others stand at the limit, one past it in width, and one past it in height.
    const Sides sides[] = {{5, 3}, {8192, 2}, {8193, 2}, {2, 8193}};
    for (const Format& format : formats) {
        for (const Sides& s : sides) {
            SCOPED_TRACE(testing::Message() << format.file << " " << s.width << "x" << s.height);
            const render_test::Picture picture = MakePicture(s.width, s.height, 0xFF3050C0);
            ASSERT_TRUE(format.convertArgs ? render_test::WriteWithConvert(picture, format.file,
                                                                           format.convertArgs)
                                           : render_test::WriteWithPillow(picture, format.file));
            int width = 0, height = 0;
            // Reading the size succeeds on both sides of the limit: 8193 is reported as it is, and
            // refusing it is left to the texture call below.
            ASSERT_TRUE(PlatReadPictureSize(format.file, &width, &height));
            EXPECT_EQ(width, s.width);
            EXPECT_EQ(height, s.height);

            // Both sides have to be within the limit: 2x8193 fails on its height alone.
            const bool fits = s.width <= 8192 && s.height <= 8192;
            if (fits) {
                PlatImage image;
                // An expectation, so that a failed check still goes on to PlatFreeImage.
                EXPECT_TRUE(render_test::DecodeFile(format.file, &image));
                EXPECT_EQ(image.width, s.width);
                EXPECT_EQ(image.height, s.height);
                PlatFreeImage(&image);
            }
            PlatTexture* texture = PlatCreateTextureFromFile(format.file);
            // The texture must be null exactly when a side is too long, so the release below is
            // also given null for the oversized pictures.
            EXPECT_EQ(texture != nullptr, fits);
            PlatReleaseTexture(texture);
        }
    }
}

// A window class has to name a procedure; this one leaves every message to the platform's default.
intptr_t PlainProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return PlatDefWindowProc(window, message, wParam, lParam);
}

// SDL's software renderer reports no largest texture: it gets the side every
// current GPU takes.
TEST_F(PictureSize, ARendererThatReportsNoLimitGetsTheCommonOne) {
    ASSERT_TRUE(PlatRegisterWindowClass("PictureSize", PlainProc));
    PlatWindow* window = PlatCreateWindow({"PictureSize", "picture size", true, 0, 0, 64, 48});
    ASSERT_NE(window, nullptr);
    // Asks for the software renderer by flag, so the result does not depend on the machine's GPU.
    PlatDevice* device = PlatCreateDevice(window, {true, 64, 48, 0, 0}, PLAT_CREATE_SOFTWARE);
    ASSERT_NE(device, nullptr);
    // If the missing limit were taken as a side of 0, no picture would fit.
    EXPECT_EQ(PlatLargestTextureSide(), 8192);
    // Taken down in the reverse of the order it was built: device, window, then class.
    PlatReleaseDevice(device);
    PlatDestroyWindow(window);
    PlatUnregisterWindowClass("PictureSize");
}

TEST_F(PictureSize, HeadersNoDecoderTakesGiveNoSize) {
    const render_test::Picture small = MakePicture(4, 4, 0xFF00FF00);
    ASSERT_TRUE(render_test::WriteWithConvert(small, "good.png"));
    const std::vector<uint8_t> png = render_test::ReadBytes("good.png");
    ASSERT_TRUE(render_test::WriteWithConvert(small, "good.dds",
                                              "-define dds:compression=dxt1 -define dds:mipmaps=0"));
    const std::vector<uint8_t> dds = render_test::ReadBytes("good.dds");
    // Copies the first bytes of a file to make a cut one. The size must not exceed the length of
    // the file, as nothing here checks it.
    auto head = [](const std::vector<uint8_t>& bytes, size_t size) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size));
    };
    // A PNG whose header claims 65535 x 65535: no deflate stream of its size holds that.
    std::vector<uint8_t> claim = png;
    // In a PNG the width starts at byte 16, after the 8-byte signature and the length and type of
    // the first chunk, and the height follows at byte 20. Both are big-endian, so 00 00 FF FF is
    // 65535.
    for (size_t at : {16u, 20u}) {
        claim[at] = 0;
        claim[at + 1] = 0;
        claim[at + 2] = 0xFF;
        claim[at + 3] = 0xFF;
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cuts fall at chosen places: 20 bytes of PNG keep the width but lose the height. A DDS
    // header is 128 bytes with its magic, so 100 ends inside it and 128 keeps it whole with no
    // picture data behind it.
    const Case cases[] = {
        {"empty", {}},
        {"text", {'n', 'o', ' ', 'p', 'i', 'c'}},
        {"a PNG cut in its header", head(png, 20)},
        {"a PNG claiming 65535 x 65535", claim},
        {"a DDS header cut short", head(dds, 100)},
        {"a DDS without its blocks", head(dds, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same file, the PNG ones included.
        ASSERT_TRUE(render_test::WriteBytes("bad.dds", c.bytes));
        int width = -1, height = -1;
        EXPECT_FALSE(PlatReadPictureSize("bad.dds", &width, &height));
    }
    // A folder with a picture's name exists on disk but cannot be read as a file, which is a
    // different failure from the missing name below.
    std::filesystem::create_directory("folder.dds");
    EXPECT_FALSE(PlatReadPictureSize("folder.dds", nullptr, nullptr));
    EXPECT_FALSE(PlatReadPictureSize("missing.dds", nullptr, nullptr));
    // The control: the same files whole.
    int width = 0, height = 0;
    EXPECT_TRUE(PlatReadPictureSize("good.png", &width, &height));
    EXPECT_TRUE(PlatReadPictureSize("good.dds", &width, &height));
    // This is the width from good.dds, the last file read.
    EXPECT_EQ(width, 4);
}

}  // namespace
