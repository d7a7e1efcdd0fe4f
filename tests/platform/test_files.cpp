// Files under Windows-style game paths: separators, case, replace and flush.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>
#include <string>

#include "../run_folder.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"

namespace fs = std::filesystem;

namespace {

// A temporary run folder as the working directory, the way the game runs.
class PlatFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Enter("quelm-files"));
    }
    void TearDown() override { folder.Leave(); }
    static void Write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Reads a whole file through the platform; "<null>" when it does not open.
    static std::string ReadThrough(const char* gamePath) {
        PlatFile* file = PlatOpenFileRead(gamePath);
        if (!file) return "<null>";
        uint64_t size = 0;
        EXPECT_TRUE(PlatGetFileSize(file, &size));
        std::string out;
        char buffer[3];  // small, so several reads and the final 0 are exercised
        size_t got = 0;
        while (PlatReadFile(file, buffer, sizeof buffer, &got) && got > 0) out.append(buffer, got);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(out.size(), size);
        EXPECT_TRUE(PlatCloseFile(file));
        return out;
    }
    RunFolder folder;
};

TEST_F(PlatFiles, ReadFindsComponentsIgnoringCase) {
    Write("Characters/Ken/player.ini", "NAME=Ken");
    Write("Media/strider.wav", "wave");
    struct Case {
        const char* path;
        const char* expect;
    } cases[] = {
        {"Characters\\Ken\\player.ini", "NAME=Ken"},
        {"characters\\KEN\\Player.INI", "NAME=Ken"},
        {"CHARACTERS/ken/PLAYER.ini", "NAME=Ken"},
        {"Characters\\\\Ken\\player.ini", "NAME=Ken"},  // doubled separator
        {"media\\STRIDER.WAV", "wave"},
        {"Characters\\Ryu\\player.ini", "<null>"},      // missing folder
        {"Characters\\Ken\\player.in", "<null>"},       // a prefix is no match
        {"Characters\\Ken\\player.ini.bak", "<null>"},
        {"Characters\\Ken", "<null>"},                  // a folder is not a file
        {"", "<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadThrough(c.path), c.expect) << c.path;
}

TEST_F(PlatFiles, SeveralCaseMatchesPreferExactThenSortedFirst) {
    Write("Media/b.wav", "lower");
    Write("Media/B.WAV", "upper");
    Write("Media/B.wav", "mixed");
    EXPECT_EQ(ReadThrough("Media\\b.wav"), "lower");
    EXPECT_EQ(ReadThrough("Media\\B.wav"), "mixed");
    // No exact match: the first in byte order ("B.WAV" < "B.wav" < "b.wav").
    EXPECT_EQ(ReadThrough("Media\\b.WAV"), "upper");
}

TEST_F(PlatFiles, CreateMapsFoldersAndReplacesAnExistingNameOfOtherCase) {
    Write("Characters/Ken/player.ini", "old");
    PlatFile* file = PlatCreateFileWrite("characters\\ken\\PLAYER.INI");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PlatWriteFile(file, "new", 3));
    EXPECT_TRUE(PlatFlushFile(file));
    EXPECT_TRUE(PlatCloseFile(file));
    EXPECT_EQ(Slurp("Characters/Ken/player.ini"), "new");
    EXPECT_FALSE(fs::exists("Characters/Ken/PLAYER.INI"));  // no second file beside it

    // A new name keeps its case; its folders are the existing ones.
    file = PlatCreateFileWrite("CHARACTERS\\Ken\\Notes.TXT");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PlatWriteFile(file, "", 0));
    EXPECT_TRUE(PlatCloseFile(file));
    EXPECT_TRUE(fs::exists("Characters/Ken/Notes.TXT"));

    // Truncates an existing file.
    Write("quelm.ini", "a much longer old text");
    file = PlatCreateFileWrite("QUELM.INI");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PlatWriteFile(file, "short", 5));
    EXPECT_TRUE(PlatCloseFile(file));
    EXPECT_EQ(Slurp("quelm.ini"), "short");

    EXPECT_EQ(PlatCreateFileWrite("NoSuchFolder\\x.ini"), nullptr);
}

TEST_F(PlatFiles, ReplaceIsARenameOfTheSameFile) {
    Write("quelm.ini", "old settings");
    Write("quelm.ini.new", "new settings");
    struct stat before;
    ASSERT_EQ(stat("quelm.ini.new", &before), 0);
    ASSERT_TRUE(PlatReplaceFile("quelm.ini.new", "QUELM.ini"));
    struct stat after;
    ASSERT_EQ(stat("quelm.ini", &after), 0);
    // The very file that was written now stands at the target: a reader saw
    // either the old file or the new one, never a half-copied one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Slurp("quelm.ini"), "new settings");
    EXPECT_FALSE(fs::exists("quelm.ini.new"));
    EXPECT_FALSE(fs::exists("QUELM.ini"));

    // A missing source fails and leaves the target alone.
    EXPECT_FALSE(PlatReplaceFile("missing.new", "quelm.ini"));
    EXPECT_EQ(Slurp("quelm.ini"), "new settings");
}

TEST_F(PlatFiles, DeleteAndResolve) {
    Write("Media/Tune.wav", "x");
    char out[PATH_MAX];
    ASSERT_TRUE(PlatResolvePath("media\\tune.WAV", out, sizeof out));
    EXPECT_STREQ(out, "Media/Tune.wav");
    ASSERT_TRUE(PlatResolvePath("Media\\new.wav", out, sizeof out));
    EXPECT_STREQ(out, "Media/new.wav");
    char tiny[8];
    EXPECT_FALSE(PlatResolvePath("media\\tune.WAV", tiny, sizeof tiny));  // would be cut
    EXPECT_TRUE(PlatDeleteFile("MEDIA\\TUNE.WAV"));
    EXPECT_FALSE(fs::exists("Media/Tune.wav"));
    EXPECT_FALSE(PlatDeleteFile("Media\\Tune.wav"));
}

TEST(PlatFilesNull, NullHandlesAndArgumentsFail) {
    uint64_t size;
    size_t got = 7;
    char byte;
    EXPECT_FALSE(PlatGetFileSize(nullptr, &size));
    EXPECT_FALSE(PlatReadFile(nullptr, &byte, 1, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(PlatWriteFile(nullptr, "x", 1));
    EXPECT_FALSE(PlatFlushFile(nullptr));
    EXPECT_FALSE(PlatCloseFile(nullptr));
    EXPECT_EQ(PlatOpenFileRead(nullptr), nullptr);
    EXPECT_EQ(PlatCreateFileWrite(nullptr), nullptr);
    EXPECT_FALSE(PlatReplaceFile(nullptr, "x"));
    EXPECT_FALSE(PlatResolvePath(nullptr, &byte, 1));
}

}  // namespace

namespace {

// A FIFO named like a content file must not hang whoever opens it: the
// settings, a character pack (also on the connection thread, for a peer's
// character), a texture or a wave. Each is refused at once as no file.
TEST_F(PlatFiles, AFifoIsNoFileAndDoesNotBlock) {
    fs::create_directories("Characters/Ken");
    const char* const fifos[] = {"quelm.ini", "Characters/Ken/player.ini", "Characters/Ken/stand.dds",
                                 "Characters/Ken/ATTACK.wav"};
    for (const char* fifo : fifos) ASSERT_EQ(mkfifo(fifo, 0600), 0) << fifo;
    for (const char* fifo : fifos) {
        SCOPED_TRACE(fifo);
        std::string gamePath = fifo;
        for (char& c : gamePath) c = c == '/' ? '\\' : c;
        auto opened = std::async(std::launch::async, [&] {
            PlatFile* file = PlatOpenFileRead(gamePath.c_str());
            const bool refused = file == nullptr;
            PlatCloseFile(file);
            PlatTexture* texture = PlatCreateTextureFromFile(gamePath.c_str());
            PlatReleaseTexture(texture);
            return refused && texture == nullptr;
        });
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "opening the FIFO blocks";
            // Give the blocked reader a writer, so the test can end.
            for (int i = 0; i < 2; ++i) close(open(fifo, O_WRONLY));
        }
        EXPECT_TRUE(opened.get());
    }
}

}  // namespace
