// The start-up sequence's failure exits, run through the real WinMain on a
// demo run folder with one thing broken at a time (and a few together, to see
// which failure is met first). Without a display every box is one
// "CAPTION: text" line on standard error, so the lines show what the player
// would have seen, in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "input/input.h"
#include "platform/platform.h"
#include "../run_folder.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

fs::path ToolPath(const char* name) {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the value of one KEY= line of the writer's form.
void SetIniValue(const fs::path& folder, const std::string& key, const std::string& value) {
    std::string text = ReadFile(folder / "quelm.ini");
    const std::string start = key + "=";
    size_t at = text.compare(0, start.size(), start) == 0 ? 0 : text.find("\n" + start);
    ASSERT_NE(at, std::string::npos) << key;
    if (at != 0) ++at;
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    text.replace(at, end - at, start + value);
    WriteFile(folder / "quelm.ini", text);
}

struct StartupCase {
    const char* name;
    std::function<void(const fs::path&)> breakIt;
    std::vector<std::string> expectedBoxes;  // "CAPTION: text", in order
    bool reachesTheMenu;
};

void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> BoxLines(const std::string& captured) {
    std::vector<std::string> lines;
    std::istringstream in(captured);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ERROR: ", 0) == 0 || line.rfind("quelm.ini: ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

class StartupSequence : public testing::TestWithParam<StartupCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(run_.Make("quelm-startup"));
        folder_ = run_.Path();
        const std::string command =
            "'" + ToolPath("quelm-make-demo-content").string() + "' '" + folder_.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        run_.Leave();
        // A case may take the audio device away; the next one gets it back.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    RunFolder run_;
    fs::path folder_;
    fs::path previous_;
};

TEST_P(StartupSequence, ShowsItsBoxesInOrderAndEndsWithZero) {
    const StartupCase& c = GetParam();
    c.breakIt(folder_);
    // A quit waiting in the queue ends the menu phase at its first pass, so a
    // start-up that gets that far shuts down at once.
    PlatPostQuitMessage(0);

    testing::internal::CaptureStderr();
    const int code = WinMain();
    const std::string captured = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(BoxLines(captured), c.expectedBoxes) << captured;
    // The input devices are made right before the menu and kept to the end.
    EXPECT_EQ(input.keyboardDevice != nullptr, c.reachesTheMenu);
}

const char* const SCENE_FAILED = "ERROR: Could not initialize scene geometry";

INSTANTIATE_TEST_SUITE_P(
    FailureExits, StartupSequence,
    testing::Values(
        StartupCase{"Healthy", [](const fs::path&) {}, {}, true},
        StartupCase{"NoSettingsFile", [](const fs::path& f) { fs::remove(f / "quelm.ini"); },
                    {"quelm.ini: The file could not be opened"}, false},
        StartupCase{"CorruptSettings",
                    [](const fs::path& f) { WriteFile(f / "quelm.ini", "; my settings\r\n"); },
                    {"quelm.ini: The configuration file is corrupted (\"quelm.ini\")"}, false},
        StartupCase{"NoSoundDevice",
                    [](const fs::path&) { setenv("SDL_AUDIODRIVER", "no-such-driver", 1); },
                    {"ERROR: Could not initialize DirectSound"}, false},
        StartupCase{"MissingBackgroundSoundGoesOn",
                    [](const fs::path& f) { fs::remove(f / "Media" / "strider.wav"); },
                    {"ERROR: Could not find background sound file - it will be disabled"}, true},
        StartupCase{"SoundOffNeedsNoDevice",
                    [](const fs::path& f) {
                        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
                        SetIniValue(f, "PLAYSOUND", "no");
                    },
                    {}, true},
        StartupCase{"BackgroundPictureNotAnImage",
                    [](const fs::path& f) { WriteFile(f / "background.bmp", "not a picture"); },
                    {SCENE_FAILED}, false},
        StartupCase{"SoundBoxBeforeSceneBox",
                    [](const fs::path& f) {
                        fs::remove(f / "Media" / "strider.wav");
                        fs::remove(f / "background.bmp");
                    },
                    {"ERROR: Could not find background sound file - it will be disabled",
                     SCENE_FAILED},
                    false},
        StartupCase{"MissingObstacleEndsSilently",
                    [](const fs::path& f) { fs::remove(f / "Media" / "roundsmooth.dds"); }, {},
                    false},
        StartupCase{"ObstacleBeforeCharacter",
                    [](const fs::path& f) {
                        fs::remove(f / "Media" / "roundsmooth.dds");
                        fs::remove_all(f / "Characters" / "Strider");
                    },
                    {}, false},
        StartupCase{"MissingCharacter",
                    [](const fs::path& f) { fs::remove_all(f / "Characters" / "Strider"); },
                    {"ERROR: The player description file could not be opened (\"player.ini\")"},
                    false},
        StartupCase{"CorruptCharacter",
                    [](const fs::path& f) {
                        WriteFile(f / "Characters" / "Strider" / "player.ini", "1 ATTACK=1");
                    },
                    {"ERROR: The player file is corrupted (\"player.ini\")"}, false},
        StartupCase{"CharacterNameLeavingItsFolder",
                    [](const fs::path& f) { SetIniValue(f, "PLAYER1", "\"../Characters/Ken\""); },
                    {"ERROR: The player description file could not be opened (\"player.ini\")"},
                    false}),
    [](const testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

}  // namespace
