// Text: the health font's face, alignment and cutting at the rectangle, 8-bit
// texts, and the menu's formatted text with and without its font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "graphics/graphics.h"
#include "menu/menu.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/settings.h"
#include "shell/errors.h"

namespace {

// Draws red text on a black 640 by 480 back buffer, reads the pixels back and judges each text by
// the box around its red pixels, so no reference picture is needed. The fixture sets up the global
// graphics and settings, then makes the window, the device and the health font in that order,
// since the device takes the window's handle. Most checks go through Draw, which clears, draws and
// measures. Tests that need the returned line height or the menu's own drawing call clear and read
// the ink themselves.
constexpr int W = 640;
constexpr int H = 480;
constexpr uint32_t RED = 0xFFFF0000;

// Thresholds rather than equality, because smoothed glyph edges are darker reds over the black:
// 0xFF650000 (red 101) counts, 0xFF640000 (red 100) does not. The measured box can therefore be a
// little tighter than the glyph.
bool IsRed(uint32_t c) {
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 100 && g < 60 && b < 60;
}

// The limits start inverted, so the first red pixel sets all four through min and max. With no
// ink, left stays at 640 and right at -1; check Any() before using them.
struct Ink {
    int left = W, right = -1, top = H, bottom = -1;  // inclusive; right < 0 when none
    bool Any() const { return right >= 0; }
};

class RenderText : public ::testing::Test {
protected:
    void SetUp() override {
        // The game's font files are found in the working directory: a folder
        // of its own, so a copied font never lands beside the test.
        ASSERT_TRUE(folder_.Enter("quelm-text"));
        graphics = Graphics{};
        ClearSettings(&settings);
        settings.windowed = 1;
        settings.screenWidth = W;
        settings.screenHeight = H;
        graphics.appWindow = AppWindow{};
        ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
        ASSERT_TRUE(CreateDisplayDevice(-1, graphics.appWindow.window));
        ASSERT_TRUE(CreateHealthFont());
    }
    void TearDown() override {
        PlatReleaseFont(graphics.healthFont);
        ReleaseMenuFont();
        PlatReleaseDevice(graphics.device);
        DestroyWindowQS(&graphics.appWindow);
        graphics = Graphics{};
    }

    void Clear() { PlatClear(graphics.device, 0xFF000000); }

    RunFolder folder_;

    // Scans the whole back buffer for red. The read is checked with EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    Ink ReadInk() {
        std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
        EXPECT_TRUE(PlatReadBackBuffer(graphics.device, pixels.data(), W, H));
        Ink ink;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                if (!IsRed(pixels[static_cast<size_t>(y) * W + x])) continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
        return ink;
    }

    // Clears first, so the box holds this text alone. The height returned by PlatDrawText is
    // dropped; call it directly when the height matters.
    Ink Draw(PlatFont* font, const char* text, const PlatRect& rect, uint32_t flags) {
        Clear();
        PlatDrawText(font, text, rect, flags, RED);
        return ReadInk();
    }
};

TEST_F(RenderText, CourierIsAMonospaceFace) {
    // The last "i" starts one advance times seven in: the same place after
    // seven "i"s as after seven "M"s only when every character is as wide.
    const PlatRect rect = {10, 10, W, 100};
    const Ink narrow = Draw(graphics.healthFont, "iiiiiiii", rect, DT_LEFT);
    const Ink wide = Draw(graphics.healthFont, "MMMMMMMi", rect, DT_LEFT);
    ASSERT_TRUE(narrow.Any());
    ASSERT_TRUE(wide.Any());
    EXPECT_NEAR(narrow.right, wide.right, 1);
}

TEST_F(RenderText, LinesAreAlignedAtTheTopAndCutAtTheRectangle) {
    // The cases keep pointers into this string, so it has to outlive the loop.
    const std::string longLine(40, 'M');  // far wider than any of the rectangles
    struct Case {
        const char* name;
        const char* text;
        PlatRect rect;
        uint32_t flags;
        bool reachesLeft, reachesRight;  // ink up to the rectangle's edge
    };
    // The fourth rectangle is 10 rows high, less than a line of this font, so its text has to be
    // cut at the bottom. The last one runs to 900 by 700, beyond the 640 by 480 buffer; its right
    // edge cannot be reached, hence both flags are false.
    const Case cases[] = {
        {"left, cut right", longLine.c_str(), {100, 50, 220, 300}, DT_LEFT, false, true},
        {"right, cut left", longLine.c_str(), {100, 50, 220, 300}, DT_RIGHT, true, false},
        {"centre, cut both", longLine.c_str(), {100, 50, 220, 300}, DT_CENTER, true, true},
        {"cut at the bottom", "MMM", {300, 200, 600, 210}, DT_LEFT, false, false},
        {"reaching past the back buffer", longLine.c_str(), {500, 460, 900, 700}, DT_LEFT, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ink ink = Draw(graphics.healthFont, c.text, c.rect, c.flags);
        ASSERT_TRUE(ink.Any());
        EXPECT_GE(ink.left, c.rect.left);
        // The rectangle's right and bottom are exclusive while the ink's are inclusive: with right
        // = 220 the last column allowed is 219.
        EXPECT_LT(ink.right, c.rect.right);
        EXPECT_GE(ink.top, c.rect.top);
        EXPECT_LT(ink.bottom, c.rect.bottom);
        // In the 250-row rectangles, a 40-row line centred vertically would start about 105 rows
        // down, well past these 12.
        EXPECT_LE(ink.top, c.rect.top + 12);  // the top line, not centred vertically
        // A false flag means the edge is not checked, not that ink must stay away from it. The few
        // pixels of slack allow for the blank margin beside a glyph or a cut between its strokes.
        if (c.reachesLeft) {
            EXPECT_LE(ink.left, c.rect.left + 3);
        }
        if (c.reachesRight) {
            EXPECT_GE(ink.right, c.rect.right - 4);
        }
    }
}

TEST_F(RenderText, ShortLinesAlignLeftCentreAndRight) {
    const PlatRect rect = {100, 20, 500, 200};
    const Ink left = Draw(graphics.healthFont, "MM", rect, DT_LEFT);
    const Ink centre = Draw(graphics.healthFont, "MM", rect, DT_CENTER);
    const Ink right = Draw(graphics.healthFont, "MM", rect, DT_RIGHT);
    EXPECT_GE(left.left, 100);
    EXPECT_LE(left.left, 104);
    // The middle of the rectangle is (100 + 500) / 2 = 300; the mean of the ink's two ends has to
    // fall within 3 of it.
    EXPECT_NEAR((centre.left + centre.right) / 2.0, 300.0, 3.0);
    EXPECT_LE(right.right, 499);
    EXPECT_GE(right.right, 495);
    // Alignment may only move the text: the same two letters have to cover the same width at
    // either side.
    EXPECT_EQ(right.right - right.left, left.right - left.left);
}

TEST_F(RenderText, EightBitTextsDrawAndReturnTheLineHeight) {
    const PlatRect rect = {0, 0, W, H};
    // Bytes from 0x80 up are Latin-1 letters, not broken UTF-8.
    for (const char* text : {"M", "\xC4\xE9\xFC", " 100"}) {
        SCOPED_TRACE(text);
        Clear();
        const int height = PlatDrawText(graphics.healthFont, text, rect, DT_LEFT, RED);
        EXPECT_GE(height, 28);
        EXPECT_LE(height, 40);
        EXPECT_TRUE(ReadInk().Any());
    }
    Clear();
    // An empty text still reports a line height, though it leaves no pixel behind.
    EXPECT_GT(PlatDrawText(graphics.healthFont, "", rect, DT_LEFT, RED), 0);
    EXPECT_FALSE(ReadInk().Any());
}

TEST_F(RenderText, MenuTextNeedsTheMenuFont) {
    const PlatRect rect = {0, 0, W, H};
    ASSERT_EQ(graphics.menuFont, nullptr);
    Clear();
    // Without a font the call returns 0 and leaves the picture alone, so a zero height tells the
    // caller that nothing was drawn.
    EXPECT_EQ(DrawMenuText(rect, DT_LEFT, RED, "MAIN MENU"), 0);
    EXPECT_FALSE(ReadInk().Any());

    // Without "stilltim.ttf" here the nearest installed face stands in.
    CreateMenuFont();
    ASSERT_NE(graphics.menuFont, nullptr);
    ASSERT_NE(menu.controlsTitle, nullptr);
    EXPECT_STREQ(menu.controlsTitle, "PLAYER 1 CONTROLS");
    Clear();
    // The arguments are formatted printf-style, giving "PLAYER 2", and the formatted text is what
    // gets centred, around column 320.
    EXPECT_GT(DrawMenuText(rect, DT_CENTER, RED, "%s %d", "PLAYER", 2), 0);
    const Ink ink = ReadInk();
    ASSERT_TRUE(ink.Any());
    EXPECT_NEAR((ink.left + ink.right) / 2.0, W / 2.0, 4.0);

    // A text longer than the buffer is cut, not written past it.
    const std::string tooLong(400, 'x');
    EXPECT_GT(DrawMenuText(rect, DT_LEFT, RED, "%s", tooLong.c_str()), 0);

    ReleaseMenuFont();
    // The pointer has to be null after the release, because TearDown calls ReleaseMenuFont once
    // more.
    EXPECT_EQ(graphics.menuFont, nullptr);
    ReleaseMenuFont();  // again, with nothing held: only the file is withdrawn
}

TEST_F(RenderText, PrivateFontFilesAreAddedAndWithdrawnByTheirGamePath) {
    // Any installed TrueType file will do as the program's own.
    FILE* in = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "rb");
    if (!in) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    FILE* out = std::fopen("render_private.ttf", "wb");
    ASSERT_NE(out, nullptr);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
    std::fclose(in);
    std::fclose(out);

    EXPECT_FALSE(PlatAddFontResource("no such font.ttf"));
    EXPECT_TRUE(PlatAddFontResource("RENDER_PRIVATE.TTF"));  // found ignoring case
    PlatFont* font = PlatCreateFont(graphics.device, PlatFontDesc{20, 400, "dejavu sans mono"});
    ASSERT_NE(font, nullptr);
    // The face asked for, not fontconfig's stand-in for an unknown family
    // (DejaVu Sans, whose "i" is narrower than its "M").
    const PlatRect rect = {10, 10, W, 100};
    const Ink narrow = Draw(font, "iiiiiiii", rect, DT_LEFT);
    const Ink wide = Draw(font, "MMMMMMMi", rect, DT_LEFT);
    ASSERT_TRUE(narrow.Any());
    EXPECT_NEAR(narrow.right, wide.right, 1);
    PlatReleaseFont(font);
    EXPECT_TRUE(PlatRemoveFontResource("RENDER_PRIVATE.TTF"));
    EXPECT_FALSE(PlatRemoveFontResource("RENDER_PRIVATE.TTF"));
}

}  // namespace
