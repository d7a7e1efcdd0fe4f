// The Windows host half of the real backend, under Wine: files through the
// wide calls with the save's rules (a folder, a read-only file, a link), and Winsock sockets woken the way the
// contract says.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "../run_folder.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"

namespace fs = std::filesystem;

namespace {

// Exercises the Windows platform layer directly: replacement saves and path handling, then TCP
// sockets on the loopback address, then the performance counter. The file tests run in a folder
// entered by the fixture, so their relative names are taken from there, and Save walks the create,
// write, commit sequence for them. Each socket test brackets its work with PlatSocketStartup and
// PlatSocketCleanup and takes its port from Listen. A blocking accept runs on a second thread,
// which is joined before its result is read.
class Win32Files : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Enter("quelm-win32")); }
    RunFolder folder;
};

// A missing file reads as an empty string, since the stream fails to open and both iterators are
// then at the end; a match with non-empty text therefore also proves that the file exists.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A write that fails closes the handle without a commit, which gives up the replacement. After
// PlatCommitReplacement the handle is not touched again, whether the result was true or false.
bool Save(const char* target, const std::string& text) {
    PlatFile* file = PlatCreateReplacement(target);
    if (!file) return false;
    if (!PlatWriteFile(file, text.data(), text.size())) {
        PlatCloseFile(file);
        return false;
    }
    return PlatCommitReplacement(file);
}

TEST_F(Win32Files, TheSaveReplacesInOneStepAndKeepsNothingAside) {
    Write("quelm.ini", "old");
    ASSERT_TRUE(Save("quelm.ini", "new"));
    EXPECT_EQ(Read("quelm.ini"), "new");
    EXPECT_FALSE(fs::exists("quelm.ini.new"));
    // Where there was no file yet, the move makes it.
    ASSERT_TRUE(Save("first.ini", "made"));
    EXPECT_EQ(Read("first.ini"), "made");
    // Left from a save cut short: taken again, and gone with the next save.
    Write("quelm.ini.new", "stale");
    ASSERT_TRUE(Save("quelm.ini", "newer"));
    EXPECT_EQ(Read("quelm.ini"), "newer");
    EXPECT_FALSE(fs::exists("quelm.ini.new"));
}

TEST_F(Win32Files, AReplacementNotCommittedLeavesTheOldFile) {
    Write("quelm.ini", "kept");
    PlatFile* file = PlatCreateReplacement("quelm.ini");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PlatWriteFile(file, "lost", 4));
    // Closing instead of committing is the way to abandon a save: the four bytes were accepted,
    // yet the target keeps its text and the .new file goes.
    EXPECT_TRUE(PlatCloseFile(file));
    EXPECT_EQ(Read("quelm.ini"), "kept");
    EXPECT_FALSE(fs::exists("quelm.ini.new"));
}

TEST_F(Win32Files, AReadOnlyFileOrAFolderIsNeverReplaced) {
    Write("quelm.ini", "kept");
    // On Windows, taking away the write permission sets the read-only attribute. It is put back
    // before the later checks, so the file does not stay locked after the test.
    fs::permissions("quelm.ini", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(PlatCreateReplacement("quelm.ini"), nullptr);
    fs::permissions("quelm.ini", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Read("quelm.ini"), "kept");
    EXPECT_FALSE(fs::exists("quelm.ini.new"));
    fs::create_directory("folder.ini");
    EXPECT_EQ(PlatCreateReplacement("folder.ini"), nullptr);
    EXPECT_EQ(PlatCreateReplacement("no folder\\quelm.ini"), nullptr);
}

TEST_F(Win32Files, ASettingsLinkIsReplacedWhereItPoints) {
    fs::create_directory("elsewhere");
    Write("elsewhere/quelm.ini", "old");
    std::error_code error;
    fs::create_symlink(fs::absolute("elsewhere/quelm.ini"), "quelm.ini", error);
    // Making symbolic links may need a privilege on Windows, so a refusal skips the test rather
    // than failing it.
    if (error || !fs::is_symlink("quelm.ini")) GTEST_SKIP() << "no symbolic links here";
    ASSERT_TRUE(Save("quelm.ini", "new"));
    EXPECT_TRUE(fs::is_symlink("quelm.ini"));
    EXPECT_EQ(Read("elsewhere/quelm.ini"), "new");
}

TEST_F(Win32Files, PathsTakeEitherSeparatorAnyCaseAndUtf8Names) {
    fs::create_directories("Characters/Ken");
    Write("Characters/Ken/player.ini", "6");
    struct Case {
        const char* path;
        bool opens;
    } cases[] = {
        {"Characters\\Ken\\player.ini", true},
        {"Characters/Ken/player.ini", true},
        {"CHARACTERS\\KEN\\PLAYER.INI", true},
        {"Characters\\Ken", false},        // a folder is no file
        {"Characters\\Ken\\none.ini", false},
        {"NUL", false},                     // devices are no files
        {"CON", false},
        {"Characters\\Ken\\COM1", false},
    };
    for (const Case& c : cases) {
        PlatFile* file = PlatOpenFileRead(c.path);
        EXPECT_EQ(file != nullptr, c.opens) << c.path;
        if (file) PlatCloseFile(file);
    }
    // The escape \xA9 ends at the n because n is no hexadecimal digit; a name going on with a
    // letter from a to f would need the literal split there.
    const char* name = "Characters\\K\xC3\xA9n.ini";  // "Kén.ini" in UTF-8
    ASSERT_TRUE(Save(name, "utf8"));
    EXPECT_EQ(Read(fs::u8path("Characters/K\xC3\xA9n.ini")), "utf8");
    PlatFile* file = PlatOpenFileRead(name);
    EXPECT_NE(file, nullptr);
    PlatCloseFile(file);
}

// A listening socket on a free port of 127.0.0.1's machine; the port is set.
PlatSocket Listen(uint16_t* port) {
    std::mt19937 pick{std::random_device{}()};
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Picks from 40000 to 59999. A port already taken makes bind or listen fail, and another
        // is drawn, up to 50 times.
        const uint16_t candidate = static_cast<uint16_t>(40000 + pick() % 20000);
        PlatSocket s = PlatSocketTcp();
        if (s == PLAT_INVALID_SOCKET) return s;
        if (PlatBind(s, candidate) && PlatListen(s, 50)) {
            *port = candidate;
            return s;
        }
        PlatCloseSocket(s);
    }
    return PLAT_INVALID_SOCKET;
}

TEST(Win32Sockets, ShutdownWakesABlockedAccept) {
    ASSERT_TRUE(PlatSocketStartup());
    uint16_t port = 0;
    PlatSocket listener = Listen(&port);
    ASSERT_NE(listener, PLAT_INVALID_SOCKET);
    std::atomic<bool> done{false};
    PlatSocket accepted = 0;
    std::thread waiter([&] {
        accepted = PlatAccept(listener, nullptr, nullptr);
        done = true;
    });
    // Gives the waiter time to enter the accept; done still being false then shows that it blocks
    // rather than returning at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load());
    PlatShutdownSocket(listener);
    waiter.join();  // would hang for ever if the shutdown did not wake it
    EXPECT_EQ(accepted, PLAT_INVALID_SOCKET);
    PlatCloseSocket(listener);
    PlatSocketCleanup();
}

TEST(Win32Sockets, AConnectionCarriesBytesAndAnEmptySocketOnlyWouldBlock) {
    ASSERT_TRUE(PlatSocketStartup());
    uint16_t port = 0;
    PlatSocket listener = Listen(&port);
    ASSERT_NE(listener, PLAT_INVALID_SOCKET);
    PlatSocket client = PlatSocketTcp();
    PlatSocket server = PLAT_INVALID_SOCKET;
    uint32_t peer = 0;
    std::thread acceptor([&] { server = PlatAccept(listener, &peer, nullptr); });
    ASSERT_TRUE(PlatConnect(client, PlatInetAddr("127.0.0.1"), port));
    acceptor.join();
    ASSERT_NE(server, PLAT_INVALID_SOCKET);
    EXPECT_EQ(peer, 0x7F000001u);

    ASSERT_TRUE(PlatSetNonBlocking(server));
    char buffer[16];
    EXPECT_EQ(PlatRecv(server, buffer, sizeof buffer), PLAT_SOCKET_ERROR);
    EXPECT_TRUE(PlatLastSocketWouldBlock());
    EXPECT_EQ(PlatSend(client, "hello", 5), 5);
    int got = PLAT_SOCKET_ERROR;
    // Bytes sent on loopback may not be readable at once, so the read is retried up to 100 times,
    // 10 ms apart, about a second in all.
    for (int i = 0; i < 100 && got == PLAT_SOCKET_ERROR; ++i) {
        got = PlatRecv(server, buffer, sizeof buffer);
        if (got == PLAT_SOCKET_ERROR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(got, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    PlatCloseSocket(client);
    for (int i = 0; i < 100; ++i) {
        got = PlatRecv(server, buffer, sizeof buffer);
        // Stops on 0, on data or on a real error; only would-block is worth another try, as the
        // close may still be on its way.
        if (got != PLAT_SOCKET_ERROR || !PlatLastSocketWouldBlock()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, 0);  // the peer closed: not "would block"
    PlatCloseSocket(server);
    PlatCloseSocket(listener);
    PlatSocketCleanup();
}

TEST(Win32Sockets, ConnectToNobodyFailsAndNamesResolve) {
    ASSERT_TRUE(PlatSocketStartup());
    uint16_t port = 0;
    PlatSocket listener = Listen(&port);
    ASSERT_NE(listener, PLAT_INVALID_SOCKET);
    PlatCloseSocket(listener);  // now nobody listens there
    PlatSocket client = PlatSocketTcp();
    EXPECT_FALSE(PlatConnect(client, PlatInetAddr("127.0.0.1"), port));
    PlatCloseSocket(client);
    uint32_t address = 0;
    EXPECT_TRUE(PlatResolveHost("localhost", &address));
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_FALSE(PlatResolveHost("nothing.invalid", &address));
    // Cleared so that the next comparison cannot pass on the address left by localhost.
    address = 0;
    EXPECT_TRUE(PlatResolveHost("", &address));  // an empty SERVERNAME is this machine
    EXPECT_EQ(address, 0x7F000001u);
    // The broadcast address has all 32 bits set, the same pattern Winsock uses for INADDR_NONE, so
    // it cannot be told from a failed parse.
    EXPECT_EQ(PlatInetAddr("255.255.255.255"), PLAT_INADDR_NONE);
    PlatSocketCleanup();
}

TEST(Win32Counter, RunsForwardAtItsFrequency) {
    int64_t frequency = 0, first = 0, second = 0;
    ASSERT_TRUE(PlatQueryPerformanceFrequency(&frequency));
    EXPECT_GT(frequency, 1000);
    ASSERT_TRUE(PlatQueryPerformanceCounter(&first));
    PlatSleep(20);
    ASSERT_TRUE(PlatQueryPerformanceCounter(&second));
    // A hundredth of the frequency is the ticks in 10 ms: at 10,000,000 a second, 100,000. Asking
    // for half of the sleep leaves room for coarse timers.
    EXPECT_GE(second - first, frequency / 100);  // at least 10 ms of the 20
}

}  // namespace
