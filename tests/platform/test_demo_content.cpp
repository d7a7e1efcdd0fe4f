// The demo content as the game and the checker see it: the generator runs
// once into a temporary run folder, then the game's own readers load it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../run_folder.h"
#include "characters/characters.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/settings.h"
#include "test_render_support.h"

namespace {

namespace fs = std::filesystem;

// Strips the binary's own name and then its folder, so a test at build/tests/x looks for the tools
// in build/. The link gives the real location of the running binary whatever the working directory
// is, which matters because SetUp changes it.
fs::path ToolPath(const char* name) {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}

// What a tool left behind: its exit code, or -1 when it did not exit normally, and its stdout and
// stderr mixed in one text.
struct ToolRun {
    int status;
    std::string output;
};

// Runs a whole command line through the shell, so the caller must quote each path in it; only the
// output path is quoted here. std::system waits for the command to end, so the file is complete
// when it is read back. A later run into the same file replaces the earlier text.
ToolRun RunTool(const std::string& arguments, const fs::path& outputFile) {
    std::string command = arguments + " > '" + outputFile.string() + "' 2>&1";
    int raw = std::system(command.c_str());
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    // WEXITSTATUS means something only after a normal exit. The -1 cannot be mistaken for a real
    // exit code, which lies between 0 and 255.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

// The generator runs once for the suite and every test works in the same folder. Packs that a test
// adds stay there for the tests after it, so a new test should pick its own pack name and leave
// Strider and Ken unchanged.
class DemoContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new RunFolder;
        if (!folder_->Make("quelm-demo")) return;
        root_ = new fs::path(folder_->Path());
        generated_ = RunTool("'" + ToolPath("quelm-make-demo-content").string() + "' '" + root_->string() + "'",
                             *root_ / "generator.txt");
    }
    static void TearDownTestSuite() {
        delete folder_;
        delete root_;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so after a failed generator
        // each test reports the generator's output instead of a string of missing files.
        ASSERT_EQ(generated_.status, 0) << generated_.output;
        previous_ = fs::current_path();
        // The tests and the readers they call use relative paths such as
        // "Characters/Ken/stand.dds". The working directory belongs to the whole process, so
        // TearDown has to put the old one back.
        fs::current_path(*root_);
    }
    void TearDown() override { fs::current_path(previous_); }

    // The arguments go to the shell as they stand, so callers quote their paths. An empty string
    // runs the checker with no arguments at all.
    ToolRun Check(const std::string& arguments) {
        return RunTool("'" + ToolPath("quelm-check-character").string() + "' " + arguments, *root_ / "checker.txt");
    }
    // Replaces only player.ini; other files already in the pack's folder stay. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk before a checker
    // run can follow.
    void WritePack(const std::string& name, const std::string& text) {
        fs::create_directories(*root_ / "Characters" / name);
        std::ofstream(*root_ / "Characters" / name / "player.ini", std::ios::binary) << text;
    }

    // Static because the suite setup runs before any fixture object exists, and each test then
    // gets an object of its own. previous_ is needed only within one test, so it is an ordinary
    // member.
    static RunFolder* folder_;
    static fs::path* root_;
    static ToolRun generated_;
    fs::path previous_;
};
RunFolder* DemoContent::folder_ = nullptr;
fs::path* DemoContent::root_ = nullptr;
ToolRun DemoContent::generated_;

TEST_F(DemoContent, BothCharactersPassTheCheckerWithoutAWarning) {
    ToolRun run = Check("'" + root_->string() + "' Strider Ken");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Strider: playable"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Ken: playable"), std::string::npos) << run.output;
    // The exit status alone would not show this: a pack with warnings is still playable and also
    // gives 0.
    EXPECT_EQ(run.output.find("warning:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("error:"), std::string::npos) << run.output;
    // The Characters folder and the character folder name the same packs.
    EXPECT_EQ(Check("'" + (*root_ / "Characters").string() + "' Ken").status, 0);
    // Pointed straight at one character's folder, the checker needs no name after it.
    EXPECT_EQ(Check("'" + (*root_ / "Characters" / "Strider").string() + "'").status, 0);
}

TEST_F(DemoContent, CharactersLoadWithEveryClipTextureAndABoxThatFitsTheDrawing) {
    for (const char* name : {"Strider", "Ken"}) {
        SCOPED_TRACE(name);
        Character* fighter = new Character{};
        ASSERT_TRUE(LoadCharacter(name, fighter, 0));
        // 31 is binary 11111: the five lowest bits are set and none above them.
        EXPECT_EQ(fighter->clipFlags, 31u);
        // Gathered over all clips and checked after the loop: each pack must hold at least one
        // clip of a single frame and at least one of several.
        bool singleFrame = false, severalFrames = false;
        for (int index = 0; index < CLIP_COUNT; ++index) {
            SCOPED_TRACE(index);
            const AnimationClip* clip = fighter->clips[index];
            ASSERT_NE(clip, nullptr);
            // The default clip must restart, or attacks timed from it vanish.
            EXPECT_NE(clip->loopCount, 0xFFFFFFFFu);
            EXPECT_GT(clip->frameTime, 0.0f);
            singleFrame |= clip->frameCount == 1;
            severalFrames |= clip->frameCount > 1;
            bool strikes = false;
            for (uint32_t frame = 0; frame < clip->frameCount; ++frame) {
                PlatTexture* texture = clip->textures[frame];
                ASSERT_NE(texture, nullptr) << "frame " << frame;
                const FrameBox& box = clip->boxes[frame];
                // Box edges are fractions of the drawing, from 0 to 1. The strict comparisons also
                // rule out a body of no width or height.
                EXPECT_LT(box.bodyX1, box.bodyX2);
                EXPECT_LT(box.bodyY1, box.bodyY2);
                EXPECT_GE(box.bodyX1, 0.0f);
                EXPECT_LE(box.bodyX2, 1.0f);
                // A right edge above zero marks a frame that strikes; a frame without an attack
                // carries zeros in all four attack numbers.
                bool attack = box.attackX2 > 0.0f;
                strikes |= attack;
                if (attack) {
                    // Reaching forward, past the body, and still inside the quad.
                    EXPECT_GT(box.attackX2, box.bodyX2);
                    EXPECT_LE(box.attackX2, 0.96f);
                    EXPECT_LT(box.attackY1, box.attackY2);
                } else {
                    // One sum checks three numbers at once, which holds as long as none is
                    // negative and cancels another.
                    EXPECT_EQ(box.attackX1 + box.attackY1 + box.attackY2, 0.0f);
                }
            }
            // Relies on the attack clips standing together in the enum, from CLIP_ATTACK to
            // CLIP_ATTACKLOW. An attack clip needs at least one striking frame, not all of them,
            // while a single striking frame in any other clip fails.
            bool attackClip = index >= CLIP_ATTACK && index <= CLIP_ATTACKLOW;
            EXPECT_EQ(strikes, attackClip);
            if (attackClip) {
                // Shown however late in the default clip's pass it was asked for.
                float restPass = fighter->clips[0]->frameCount * fighter->clips[0]->frameTime;
                // If the default clip has 4 frames of 0.1, its pass takes 0.4, and an attack of 2
                // frames of 0.1 would be too short.
                EXPECT_GE(clip->frameCount * clip->frameTime, restPass);
            }
        }
        EXPECT_TRUE(singleFrame);
        EXPECT_TRUE(severalFrames);
        ReleaseCharacter(fighter);
        delete fighter;
        // Every frame picture of the pack is drawn at the fighter quad's 64 pixels.
        int pictures = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path("Characters") / name)) {
            // The folder also holds player.ini, which is no picture.
            if (entry.path().extension() != ".dds") continue;
            SCOPED_TRACE(entry.path().string());
            int width = 0, height = 0;
            EXPECT_TRUE(PlatReadPictureSize(entry.path().string().c_str(), &width, &height));
            EXPECT_EQ(width, 64);
            EXPECT_EQ(height, 64);
            ++pictures;
        }
        EXPECT_GE(pictures, CLIP_COUNT);
    }
    // Between them the packs use both texture-name forms and both DDS kinds.
    EXPECT_TRUE(fs::exists("Characters/Ken/stand.dds"));
    EXPECT_TRUE(fs::exists("Characters/Strider/stand_1.dds"));
    // The pixel format's four-character code fills bytes 84 to 87 of a DDS file, so 88 bytes are
    // enough. The buffer starts zeroed, so a file that cannot be read gives four zero bytes too;
    // the existence checks above tell the two cases apart.
    auto fourCC = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        char header[88] = {};
        in.read(header, sizeof header);
        return std::string(header + 84, 4);
    };
    EXPECT_EQ(fourCC("Characters/Ken/stand.dds"), "DXT5");
    // Uncompressed DDS pixels carry no code. The length is given explicitly because a literal of
    // zero bytes would turn into an empty string.
    EXPECT_EQ(fourCC("Characters/Strider/stand_1.dds"), std::string(4, '\0'));
}

TEST_F(DemoContent, TexturesHaveTransparentBackgrounds) {
    for (const char* path : {"Characters/Ken/stand.dds", "Characters/Strider/stand_1.dds",
                             "Characters/Strider/hit.dds", "Media/roundsmooth.dds", "quelm-skydrift.png"}) {
        SCOPED_TRACE(path);
        PlatImage image;
        ASSERT_TRUE(render_test::DecodeFile(path, &image));
        EXPECT_EQ(image.width, 64);
        EXPECT_EQ(image.height, 64);
        // Alpha is the top byte of each 32-bit pixel. Index 0 and index 4095 are opposite corners
        // and must be clear; 32 * 64 + 31 = 2079 is row 32, column 31, next to the centre, and
        // must be solid.
        EXPECT_EQ(image.pixels[0] >> 24, 0u);
        EXPECT_EQ(image.pixels[64 * 64 - 1] >> 24, 0u);
        EXPECT_EQ(image.pixels[32 * 64 + 31] >> 24, 255u);
        PlatFreeImage(&image);
    }
}

TEST_F(DemoContent, BackgroundTilesVerticallyAndTheIconsDecode) {
    PlatImage sky;
    ASSERT_TRUE(render_test::DecodeFile("background.bmp", &sky));
    // The size checks are fatal because the indexes below assume 256 pixels a row and 512 rows.
    ASSERT_EQ(sky.width, 256);
    ASSERT_EQ(sky.height, 512);
    for (int x = 0; x < 256; ++x) {
        // Row 0 must equal row 511, pixel by pixel, so that copies stacked vertically meet without
        // a seam.
        ASSERT_EQ(sky.pixels[x], sky.pixels[511 * 256 + x]) << x;
    }
    // Not one flat colour: a gradient with clouds.
    EXPECT_NE(sky.pixels[0], sky.pixels[256 * 256]);
    PlatFreeImage(&sky);

    PlatImage png, bmp;
    ASSERT_TRUE(render_test::DecodeFile("quelm-skydrift.png", &png));
    ASSERT_TRUE(render_test::DecodeFile("quelm-skydrift.bmp", &bmp));
    ASSERT_EQ(bmp.width, 64);
    ASSERT_EQ(bmp.height, 64);
    // Same picture; the BMP has no alpha, so compare where the PNG is opaque.
    for (int i = 0; i < 64 * 64; ++i) {
        // Any alpha above zero counts, so partly transparent pixels must match as well. The mask
        // then drops the alpha byte and compares colour alone.
        if (png.pixels[i] >> 24) {
            ASSERT_EQ(png.pixels[i] & 0xFFFFFF, bmp.pixels[i] & 0xFFFFFF) << i;
        }
    }
    PlatFreeImage(&png);
    PlatFreeImage(&bmp);
}

TEST_F(DemoContent, SettingsReadBackWithTwoPlayersOnOneKeyboard) {
    Settings* s = new Settings{};
    Fighter* one = new Fighter{};
    Fighter* two = new Fighter{};
    // No path is passed: the settings are found through the working directory that SetUp chose.
    // The two players' keys go into their fighters, not into Settings.
    ASSERT_TRUE(LoadSettings(s, &one->keys, &two->keys));
    EXPECT_EQ(s->playMode, PLAYMODE_COMPUTER);
    EXPECT_EQ(s->playSound, 1);
    EXPECT_EQ(s->pauseKey, 25);  // P
    EXPECT_EQ(s->quitKey, 1);    // ESCAPE
    EXPECT_EQ(s->player1Character, "Strider");
    EXPECT_EQ(s->player2Character, "Ken");
    EXPECT_EQ(s->backgroundImage, "background.bmp");
    EXPECT_EQ(s->backgroundSound, "strider.wav");
    // Holds a reference into a fighter, so both fighters must outlive the table.
    struct Binding {
        const KeyBindings& keys;
        uint8_t up, left, down, right, attack, high, med, low, taunt;
    };
    // The numbers follow the field order above. No number occurs in both rows, nor is any the
    // pause key 25 or the quit key 1, so the two players never share a key.
    const Binding bindings[] = {{one->keys, 17, 30, 31, 32, 33, 19, 20, 34, 18},
                                {two->keys, 200, 203, 208, 205, 82, 72, 76, 80, 81}};
    for (const Binding& b : bindings) {
        EXPECT_EQ(b.keys.up, b.up);
        EXPECT_EQ(b.keys.left, b.left);
        EXPECT_EQ(b.keys.down, b.down);
        EXPECT_EQ(b.keys.right, b.right);
        EXPECT_EQ(b.keys.attack, b.attack);
        EXPECT_EQ(b.keys.attackHigh, b.high);
        EXPECT_EQ(b.keys.attackMed, b.med);
        EXPECT_EQ(b.keys.attackLow, b.low);
        EXPECT_EQ(b.keys.taunt, b.taunt);
    }
    EXPECT_TRUE(fs::exists("Media/strider.wav"));
    delete s;
    delete one;
    delete two;
}

TEST_F(DemoContent, CheckerNamesWhatTheLoaderWouldDoSilently) {
    // The second block's lower-case name is not recognised, so it falls to clip 0 and displaces
    // STAND. It also has a negative edge, a picture that does not exist, and nine numbers where
    // one frame takes eight.
    WritePack("Sloppy",
              "2\nATTACK=0 DEATH=0 DAMAGE=0 TAUNT=0\n"
              "STAND { FILE=\"stand\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0.2 0.1 0.8 0.9 0 0 0 0 }\n"
              "attackhigh { FILE=\"gone\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 "
              "PHYSICS 0.2 0.1 -0.75 0.9 0 0 0 0 0.5 }\n");
    // Gives STAND its picture, so that gone.dds is the one the checker misses.
    fs::copy_file("Characters/Ken/stand.dds", "Characters/Sloppy/stand.dds",
                  fs::copy_options::overwrite_existing);
    ToolRun sloppy = Check("'" + root_->string() + "' Sloppy");
    EXPECT_EQ(sloppy.status, 0) << sloppy.output;  // playable, with warnings
    for (const char* said : {"\"attackhigh\" selects the default clip 0", "-0.75 is read as 0.75",
                             "Sloppy/gone.dds", "needs 8 PHYSICS numbers, the block has 9",
                             "replaces block \"STAND\""}) {
        EXPECT_NE(sloppy.output.find(said), std::string::npos) << said << "\n" << sloppy.output;
    }

    struct Broken {
        const char* what;
        const char* text;
        const char* said;
    };
    // Each row is refused for its own reason: only an ATTACK block, no TAUNT entry, ATTACK=1
    // without its wave file, and AMOUNT=2, which needs 2 * 8 = 16 numbers but has 8. The picture
    // "s" does not exist either, but as the pack above shows, a missing picture alone does not
    // make a pack unplayable.
    const Broken broken[] = {
        {"no default clip", "1 ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=0\n"
                            "ATTACK { AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }",
         "no default clip"},
        {"three sound entries", "1 ATTACK=0 DEATH=0 DAMAGE=0\n"
                                "STAND { FILE=\"s\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }",
         "fewer than four sound entries"},
        {"missing sound file", "1 ATTACK=1 DEATH=0 DAMAGE=0 TAUNT=0\n"
                               "STAND { AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }",
         "Broken/ATTACK.wav"},
        {"frames without boxes", "1 ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=0\n"
                                 "STAND { AMOUNT=2 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }",
         "needs 16 PHYSICS numbers"},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        WritePack("Broken", b.text);
        ToolRun run = Check("'" + root_->string() + "' Broken");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("NOT playable"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(b.said), std::string::npos) << run.output;
    }
    // An unknown character gives 1, like a refused pack; 2 is the answer to a call without
    // arguments.
    EXPECT_EQ(Check("'" + root_->string() + "' Nobody").status, 1);
    EXPECT_EQ(Check("").status, 2);
}

// The checker says "error" exactly when it says "NOT playable", and names
// the line; these once printed an error above "playable".
TEST_F(DemoContent, CheckerCallsSomethingAnErrorOnlyWhenTheGameRefusesThePack) {
    const std::string head = "1\nATTACK=0\nDEATH=0\nDAMAGE=0\nTAUNT=0\nSTAND\n{\n";
    struct Case {
        const char* what;
        // A std::string, not a pointer, because each text is joined at run time and the joined
        // temporary would be gone after its row.
        std::string text;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"a letter glued to a number",
         head + "AMOUNT=1\nLOOPTIMES=1\nSPEED=0.1\nPHYSICS=\n0.3 0.1 0.71875O 0.9 0 0 0 0\n}\n", 0,
         "Letters/player.ini:12: warning: block STAND: \"0.71875O\" stands among the PHYSICS numbers"},
        {"SPEED after too few numbers",
         head + "AMOUNT=1\nLOOPTIMES=1\nPHYSICS=\n0.3 0.1 0.7 0.9 0 0 0\nSPEED=0.1\n}\n", 0,
         "Letters/player.ini:12: warning: block STAND: PHYSICS has 7 of its 8 numbers before SPEED"},
        {"too few numbers",
         head + "AMOUNT=1\nLOOPTIMES=1\nSPEED=0.1\nPHYSICS=\n0.3 0.1 0.7 0.9 0 0 0\n}\n", 1,
         "Letters/player.ini:11: error: block STAND: AMOUNT=1 needs 8 PHYSICS numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WritePack("Letters", c.text);
        ToolRun run = Check("'" + root_->string() + "' Letters");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        // Compares two truth values, so it works both ways: the word must appear when the status
        // is 1 and must be absent when it is 0.
        EXPECT_EQ(run.output.find("error:") != std::string::npos, c.status == 1) << run.output;
        EXPECT_EQ(run.output.find("NOT playable") != std::string::npos, c.status == 1) << run.output;
    }
}

}  // namespace
