// Files under Windows-style game paths: separators, case, replace and flush.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

TEST_F(PlatFiles, AReplacementIsWrittenBesideAndRenamedIntoPlace) {
    Write("Characters/Ken/player.ini", "old");
    PlatFile* file = PlatCreateReplacement("characters\\ken\\PLAYER.INI");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PlatWriteFile(file, "new", 3));
    // Until the commit the old file is whole, and the new one lies beside it.
    EXPECT_EQ(Slurp("Characters/Ken/player.ini"), "old");
    struct stat written;
    ASSERT_EQ(stat("Characters/Ken/player.ini.new", &written), 0);
    ASSERT_TRUE(PlatCommitReplacement(file));
    struct stat after;
    ASSERT_EQ(stat("Characters/Ken/player.ini", &after), 0);
    // The very file that was written now stands there: a reader saw the old
    // file or the new one, never a half-copied one.
    EXPECT_EQ(after.st_ino, written.st_ino);
    EXPECT_EQ(Slurp("Characters/Ken/player.ini"), "new");
    EXPECT_FALSE(fs::exists("Characters/Ken/player.ini.new"));
    EXPECT_FALSE(fs::exists("Characters/Ken/PLAYER.INI"));  // no second file of other case

    // A new name keeps its case; its folders are the existing ones.
    file = PlatCreateReplacement("CHARACTERS\\Ken\\Notes.TXT");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PlatCommitReplacement(file));
    EXPECT_EQ(Slurp("Characters/Ken/Notes.TXT"), "");

    EXPECT_EQ(PlatCreateReplacement("NoSuchFolder\\x.ini"), nullptr);
}

TEST_F(PlatFiles, AReplacementNotCommittedLeavesTheOldFile) {
    Write("quelm.ini", "old");
    // Closed instead of committed, as after a failed write.
    PlatFile* file = PlatCreateReplacement("quelm.ini");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PlatWriteFile(file, "half", 4));
    EXPECT_TRUE(PlatCloseFile(file));
    EXPECT_EQ(Slurp("quelm.ini"), "old");
    EXPECT_FALSE(fs::exists("quelm.ini.new"));

    // A rename that fails (a folder took the file's place meanwhile).
    file = PlatCreateReplacement("quelm.ini");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PlatWriteFile(file, "new", 3));
    ASSERT_TRUE(fs::remove("quelm.ini"));
    fs::create_directories("quelm.ini/keep");
    EXPECT_FALSE(PlatCommitReplacement(file));
    EXPECT_TRUE(fs::is_directory("quelm.ini/keep"));
    EXPECT_FALSE(fs::exists("quelm.ini.new"));
}

TEST_F(PlatFiles, ANewFileIsWrittenAsItGoesAndNeverOverAnExistingName) {
    ASSERT_TRUE(PlatCreateFolder("Replays"));
    ASSERT_TRUE(PlatCreateFolder("replays"));  // there already, found ignoring case
    PlatFile* file = PlatCreateNewFile("Replays\\a.qsr");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PlatWriteFile(file, "part", 4));
    EXPECT_EQ(Slurp("Replays/a.qsr"), "part");  // before the close: a crash keeps it
    EXPECT_TRUE(PlatCloseFile(file));
    EXPECT_EQ(Slurp("Replays/a.qsr"), "part");

    Write("Replays/target", "keep");
    ASSERT_EQ(symlink("target", "Replays/link.qsr"), 0);
    ASSERT_EQ(symlink("nowhere", "Replays/dangling.qsr"), 0);
    for (const char* taken : {"Replays\\a.qsr", "Replays\\link.qsr", "Replays\\dangling.qsr", "Replays"}) {
        EXPECT_EQ(PlatCreateNewFile(taken), nullptr) << taken;
    }
    EXPECT_EQ(Slurp("Replays/target"), "keep");
    EXPECT_FALSE(fs::exists("nowhere"));
    EXPECT_FALSE(fs::exists("Replays/nowhere"));
    EXPECT_EQ(PlatCreateNewFile("NoSuchFolder\\x.qsr"), nullptr);

    // A folder nobody may write is refused, to root as well.
    fs::create_directory("Locked");
    ASSERT_EQ(chmod("Locked", 0555), 0);
    EXPECT_EQ(PlatCreateNewFile("Locked\\x.qsr"), nullptr);
    EXPECT_FALSE(fs::exists("Locked/x.qsr"));
    chmod("Locked", 0755);

    // A file in a folder's place is no folder.
    Write("Flat", "x");
    EXPECT_FALSE(PlatCreateFolder("Flat"));
}

TEST_F(PlatFiles, AFolderListsItsFilesAndDeletesOnlyFiles) {
    Write("Replays/one.qsr", "1");
    Write("Replays/two.qsr", "2");
    fs::create_directories("Replays/sub.qsr");
    ASSERT_EQ(symlink("one.qsr", "Replays/link.qsr"), 0);
    std::vector<std::string> names;
    ASSERT_TRUE(PlatListFolder("replays", [](const char* name, void* arg) {
        static_cast<std::vector<std::string>*>(arg)->push_back(name);
    }, &names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one.qsr", "two.qsr"}));
    EXPECT_FALSE(PlatListFolder("NoSuchFolder", [](const char*, void*) {}, nullptr));

    EXPECT_FALSE(PlatDeleteFile("Replays\\sub.qsr"));
    EXPECT_FALSE(PlatDeleteFile("Replays\\link.qsr"));
    EXPECT_TRUE(fs::exists("Replays/one.qsr"));  // the link's target stays
    EXPECT_TRUE(PlatDeleteFile("Replays\\TWO.qsr"));
    EXPECT_FALSE(fs::exists("Replays/two.qsr"));
    EXPECT_FALSE(PlatDeleteFile("Replays\\two.qsr"));
}

TEST_F(PlatFiles, ResolveMapsCaseAndRefusesACutPath) {
    Write("Media/Tune.wav", "x");
    char out[PATH_MAX];
    ASSERT_TRUE(PlatResolvePath("media\\tune.WAV", out, sizeof out));
    EXPECT_STREQ(out, "Media/Tune.wav");
    ASSERT_TRUE(PlatResolvePath("Media\\new.wav", out, sizeof out));
    EXPECT_STREQ(out, "Media/new.wav");
    char tiny[8];
    EXPECT_FALSE(PlatResolvePath("media\\tune.WAV", tiny, sizeof tiny));  // would be cut
}

TEST(PlatFilesNull, NullHandlesAndArgumentsFail) {
    uint64_t size;
    size_t got = 7;
    char byte;
    EXPECT_FALSE(PlatGetFileSize(nullptr, &size));
    EXPECT_FALSE(PlatReadFile(nullptr, &byte, 1, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(PlatWriteFile(nullptr, "x", 1));
    EXPECT_FALSE(PlatCommitReplacement(nullptr));
    EXPECT_FALSE(PlatCloseFile(nullptr));
    EXPECT_EQ(PlatOpenFileRead(nullptr), nullptr);
    EXPECT_EQ(PlatCreateReplacement(nullptr), nullptr);
    EXPECT_EQ(PlatCreateReplacement(""), nullptr);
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

namespace {

// " MODE UID:GID " of an entry.
std::string Owner(mode_t mode, uid_t uid, gid_t gid) {
    char text[64];
    std::snprintf(text, sizeof text, " %04o %u:%u ", static_cast<unsigned>(mode & 07777),
                  static_cast<unsigned>(uid), static_cast<unsigned>(gid));
    return text;
}

// Everything under the working folder, one line per entry: its kind, mode,
// owner and content (a link's text), so that a save can be checked to change
// exactly one file and nothing else.
std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
        const std::string path = entry.path().lexically_relative(".").string();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            entries[path] = "gone";
        } else if (S_ISLNK(st.st_mode)) {
            entries[path] = "link -> " + fs::read_symlink(path).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream all;
            all << in.rdbuf();
            entries[path] = "file" + Owner(st.st_mode, st.st_uid, st.st_gid) + all.str();
        } else {
            entries[path] = (S_ISDIR(st.st_mode) ? "folder" : "other") +
                            Owner(st.st_mode, st.st_uid, st.st_gid);
        }
    }
    return entries;
}

std::string Describe(const std::map<std::string, std::string>& entries) {
    std::string out;
    for (const auto& [path, what] : entries) out += "  " + path + ": " + what + "\n";
    return out;
}

// Saves as the game saves quelm.ini: "saved", "refused" (no replacement could
// be made) or "failed" (a later step).
std::string Save(const char* gamePath, const std::string& text) {
    PlatFile* file = PlatCreateReplacement(gamePath);
    if (!file) return "refused";
    if (!PlatWriteFile(file, text.data(), text.size())) {
        PlatCloseFile(file);
        return "failed";
    }
    return PlatCommitReplacement(file) ? "saved" : "failed";
}

void Link(const std::string& target, const char* link) { fs::create_symlink(target, link); }

// A file holding "old".
void Old(const std::string& path, mode_t mode = 0644) {
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty()) fs::create_directories(folder);
    std::ofstream(path, std::ios::binary) << "old";
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

constexpr uid_t NOBODY = 65534;

// A symlinked quelm.ini is saved through the link, which stays; a file the
// user may not write is refused, whoever the user is. Runs as root and as a
// normal user alike: root passes every permission check, and the refusals
// must not hang on that. The rows with a file of another owner need root to
// make it.
TEST(PlatSave, ThroughLinksAndNeverOverWhatMayNotBeWritten) {
    struct Case {
        const char* what;
        void (*make)();
        const char* expect;   // "saved" or "refused"
        const char* written;  // saved: where the new text lands
        const char* gone;     // saved: an entry the save takes away, or null
        bool needsRoot;
    };
    const Case cases[] = {
        {"plain file", [] { Old("quelm.ini", 0640); }, "saved", "quelm.ini", nullptr, false},
        {"relative link", [] { Old("real.ini"); Link("real.ini", "quelm.ini"); }, "saved",
         "real.ini", nullptr, false},
        {"absolute link into another folder",
         [] {
             Old("conf/real.ini");
             Link((fs::current_path() / "conf/real.ini").string(), "quelm.ini");
         },
         "saved", "conf/real.ini", nullptr, false},
        {"relative links across folders, each from its own folder",
         [] {
             Old("data/real.ini", 0600);
             fs::create_directory("conf");
             Link("../data/real.ini", "conf/link.ini");
             Link("conf/link.ini", "quelm.ini");
         },
         "saved", "data/real.ini", nullptr, false},
        {"dangling link: the file it names is made", [] { Link("absent.ini", "quelm.ini"); },
         "saved", "absent.ini", nullptr, false},
        {"a new file left by a save cut short",
         [] {
             Old("quelm.ini");
             Old("quelm.ini.new");
         },
         "saved", "quelm.ini", "quelm.ini.new", false},
        {"dangling link into a missing folder", [] { Link("nowhere/absent.ini", "quelm.ini"); },
         "refused", nullptr, nullptr, false},
        {"link loop",
         [] {
             Link("b.ini", "quelm.ini");
             Link("quelm.ini", "b.ini");
         },
         "refused", nullptr, nullptr, false},
        {"link to itself", [] { Link("quelm.ini", "quelm.ini"); }, "refused", nullptr, nullptr,
         false},
        {"read-only file", [] { Old("quelm.ini", 0444); }, "refused", nullptr, nullptr, false},
        {"link to a read-only file",
         [] {
             Old("real.ini", 0400);
             Link("real.ini", "quelm.ini");
         },
         "refused", nullptr, nullptr, false},
        {"read-only folder",
         [] {
             Old("quelm.ini");
             ASSERT_EQ(chmod(".", 0555), 0);
         },
         "refused", nullptr, nullptr, false},
        {"read-only folder of the link's target",
         [] {
             Old("conf/real.ini");
             ASSERT_EQ(chmod("conf", 0555), 0);
             Link("conf/real.ini", "quelm.ini");
         },
         "refused", nullptr, nullptr, false},
        {"a folder named quelm.ini", [] { fs::create_directory("quelm.ini"); }, "refused",
         nullptr, nullptr, false},
        {"link to a FIFO",
         [] {
             ASSERT_EQ(mkfifo("pipe", 0644), 0);
             Link("pipe", "quelm.ini");
         },
         "refused", nullptr, nullptr, false},
        {"a folder in the way of the new file",
         [] {
             Old("quelm.ini");
             fs::create_directory("quelm.ini.new");
         },
         "refused", nullptr, nullptr, false},
        {"file of another owner: it stays theirs",
         [] {
             Old("quelm.ini", 0664);
             ASSERT_EQ(chown("quelm.ini", NOBODY, NOBODY), 0);
         },
         "saved", "quelm.ini", nullptr, true},
        {"read-only file of another owner",
         [] {
             Old("quelm.ini", 0444);
             ASSERT_EQ(chown("quelm.ini", NOBODY, NOBODY), 0);
         },
         "refused", nullptr, nullptr, true},
    };
    const mode_t mask = umask(0);
    umask(mask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) {
            std::printf("skipped without root: %s\n", c.what);
            continue;
        }
        RunFolder folder;
        ASSERT_TRUE(folder.Enter("quelm-save"));
        c.make();
        // What must be there afterwards: all as it was, but for the new text.
        std::map<std::string, std::string> expected = Snapshot();
        if (c.written) {
            auto old = expected.find(c.written);
            if (old != expected.end()) {
                old->second.replace(old->second.size() - 3, 3, "new");  // mode and owner stay
            } else {
                expected[c.written] = "file" + Owner(0644 & ~mask, geteuid(), getegid()) + "new";
            }
        }
        if (c.gone) expected.erase(c.gone);
        EXPECT_EQ(Save("quelm.ini", "new"), c.expect);
        const std::map<std::string, std::string> after = Snapshot();
        EXPECT_EQ(after, expected) << "after:\n" << Describe(after) << "expected:\n"
                                   << Describe(expected);
        // The folder must be removable again.
        chmod(".", 0755);
        chmod("conf", 0755);
    }
}

}  // namespace
