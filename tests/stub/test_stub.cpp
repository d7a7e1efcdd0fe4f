// The recording platform itself: what it writes down, in what order, and that
// its scripted answers come out the way the real backend would give them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../run_folder.h"
#include "platform/stub/stub.h"

namespace {

// One entry for each call of Procedure, in the order the calls came.
struct Heard {
    PlatWindow* window;
    uint32_t message;
    bool windowLiveThen;  // the window was not yet destroyed when it heard it
};
// At namespace level because Procedure is a plain function and has no other place to leave its
// findings. StubReset knows nothing of it, so the fixture empties it separately.
std::vector<Heard> heard;

// Searches the stub's window records, which stay in the list after a window is destroyed and are
// only marked. A handle without a record counts as not live.
bool IsLive(PlatWindow* window) {
    for (const StubWindowRecord& record : Stub().windows) {
        if (record.handle == window) return !record.destroyed;
    }
    return false;
}

// Behaves as the game's procedure does for the close button.
intptr_t Procedure(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The state is taken before anything else is called, so it is that of the moment the message
    // arrived.
    heard.push_back({window, message, IsLive(window)});
    // This quit is what the close and signal tests later get from PlatPeekMessage; destroying a
    // window through PlatDestroyWindow does not lead here.
    if (message == WM_DESTROY) PlatPostQuitMessage(0);
    return PlatDefWindowProc(window, message, wParam, lParam);
}

// The class name must be the one the fixture registers. A test that calls StubReset itself
// registers the class again before it makes another window.
PlatWindow* MakeWindow(int width = 640, int height = 480, bool windowed = true) {
    PlatWindowDesc desc{"StubTest", "Stub", windowed, 10, 20, width, height};
    return PlatCreateWindow(desc);
}

class StubTest : public testing::Test {
protected:
    // The reset comes first so that the registration belongs to the new recording: it is entry 0
    // of Stub().calls, and a first window made straight after it is entry 1.
    void SetUp() override {
        StubReset();
        heard.clear();
        ASSERT_TRUE(PlatRegisterWindowClass("StubTest", Procedure));
    }
};

TEST_F(StubTest, RecordsEveryCallInOrderWithItsOutcome) {
    RunFolder folder;
    ASSERT_TRUE(folder.Enter("quelm-stub"));
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded. Two bytes are enough, because the stub wants the file to exist but does not
    // decode it.
    std::ofstream("sky.bmp") << "BM";
    PlatWindow* window = MakeWindow();
    ASSERT_NE(window, nullptr);
    PlatPresentParams params{true, 0, 0, 0, 0};
    PlatDevice* device = PlatCreateDevice(window, params, PLAT_CREATE_HARDWARE);
    ASSERT_NE(device, nullptr);
    PlatVertexBuffer* quad = PlatCreateVertexBuffer(device, 4 * sizeof(PlatVertex));
    auto* v = static_cast<PlatVertex*>(PlatLockVertexBuffer(quad));
    ASSERT_NE(v, nullptr);
    // Only two corners are filled in; the check further down reads the last one, whose u is 1.
    v[0] = {-1, 1, 0, 0, 0};
    v[3] = {1, -1, 0, 1, 1};
    PlatUnlockVertexBuffer(quad);
    PlatTexture* texture = PlatCreateTextureFromFile("sky.bmp");
    PlatClear(device, 0xFF000000);
    PlatSetRenderState(device, PLAT_RS_ALPHATESTENABLE, 1);
    PlatSetViewTranslation(device, 0.5f, -0.25f, 0);
    PlatSetStreamSource(device, quad);
    PlatDrawQuadStrip(device);  // no texture yet: draws nothing
    PlatSetTexture(device, texture);
    // The same call as before the texture was set, but now it counts as a draw. Hence two
    // DrawQuadStrip entries among the calls and only one entry in Stub().draws.
    PlatDrawQuadStrip(device);
    PlatPresent(device);
    PlatMessageBox(window, "Could not\ncreate font", "ERROR", MB_OK);
    // The file does not exist. The attempt is still recorded, marked as failed, and stays out of
    // texturesLoaded.
    EXPECT_EQ(PlatCreateTextureFromFile("Textures\\missing.bmp"), nullptr);

    std::vector<std::string> calls;
    // Joins name and outcome into one text, so a single comparison covers the order, the number
    // and the success of the calls.
    for (const StubCall& call : Stub().calls) calls.push_back(call.op + (call.failed ? " FAILED" : ""));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "RegisterWindowClass", "CreateWindow", "CreateDevice", "CreateVertexBuffer",
                         "LockVertexBuffer", "UnlockVertexBuffer", "CreateTextureFromFile", "Clear",
                         "SetRenderState", "SetViewTranslation", "SetStreamSource", "DrawQuadStrip",
                         "SetTexture", "DrawQuadStrip", "Present", "MessageBox",
                         "CreateTextureFromFile FAILED"}));
    // The indexes follow the order just checked: 1 is CreateWindow and 2 is CreateDevice. The
    // reference stays usable because nothing below records another call, which could move the
    // vector's elements.
    const StubCall& made = Stub().calls[1];
    EXPECT_EQ(made.width, 640);
    EXPECT_EQ(made.height, 480);
    EXPECT_TRUE(made.windowed);
    EXPECT_EQ(Stub().calls[2].flags, PLAT_CREATE_HARDWARE);
    EXPECT_TRUE(Stub().calls[2].windowed);
    EXPECT_EQ(Stub().texturesLoaded, std::vector<std::string>{"sky.bmp"});

    // An assertion, because the next line takes element 0.
    ASSERT_EQ(Stub().draws.size(), 1u);
    const StubDraw& draw = Stub().draws[0];
    // A draw entry carries the state that earlier calls had set when it was made: texture, alpha
    // test, view translation and vertices.
    EXPECT_EQ(draw.texture, "sky.bmp");
    EXPECT_TRUE(draw.alphaTest);
    EXPECT_FLOAT_EQ(draw.viewX, 0.5f);
    EXPECT_FLOAT_EQ(draw.viewY, -0.25f);
    EXPECT_FLOAT_EQ(draw.vertices[3].u, 1.0f);
    EXPECT_EQ(Stub().presents, 1);
    ASSERT_EQ(Stub().messageBoxes.size(), 1u);
    EXPECT_EQ(Stub().messageBoxes[0].text, "Could not\ncreate font");
    EXPECT_EQ(Stub().messageBoxes[0].caption, "ERROR");
    // The owner is recorded as a number rather than a handle; the first window after a reset is 1.
    EXPECT_EQ(Stub().messageBoxes[0].ownerId, 1);
    EXPECT_EQ(StubCalls("DrawQuadStrip"), 2);
    EXPECT_TRUE(Stub().misuse.empty());
    folder.Leave();
}

TEST_F(StubTest, ScriptedReceivesComeOutAsTheRealSocketWouldGiveThem) {
    PlatSocket socket = PlatSocketTcp();
    ASSERT_EQ(socket, STUB_FIRST_SOCKET);
    // The script is a queue: the receives below use it up in this order, and a receive never joins
    // two entries, even when the buffer has room.
    StubPushReceive({1, 2, 3, 4, 5});
    StubPushReceive(StubReceive::WouldBlock);
    StubPushReceive(StubReceive::Error);
    StubPushReceive({9});
    StubPushReceive(StubReceive::Closed);

    uint8_t buffer[8] = {};
    EXPECT_EQ(PlatRecv(socket, buffer, 3), 3);  // a chunk longer than the buffer is split
    EXPECT_EQ(buffer[2], 3);
    // The rest of the first chunk, 4 and 5. Three bytes were taken before, so asking for 8 gives 2
    // and does not reach into the next entry.
    EXPECT_EQ(PlatRecv(socket, buffer, 8), 2);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(PlatRecv(socket, buffer, 8), PLAT_SOCKET_ERROR);
    // Has to be asked straight after the receive it is about, as the next one replaces the answer.
    EXPECT_TRUE(PlatLastSocketWouldBlock());
    EXPECT_EQ(PlatRecv(socket, buffer, 8), PLAT_SOCKET_ERROR);
    EXPECT_FALSE(PlatLastSocketWouldBlock());  // a real error, not an empty socket
    EXPECT_EQ(PlatRecv(socket, buffer, 8), 1);
    EXPECT_EQ(PlatRecv(socket, buffer, 8), 0);
    EXPECT_EQ(PlatRecv(socket, buffer, 8), 0);  // closed stays closed
    PlatSocket other = PlatSocketTcp();
    StubReset();
    // The reset forgot the closed state along with the script. A newly opened socket with nothing
    // queued therefore reports that it would block, while a number that belongs to no socket is a
    // real error.
    EXPECT_EQ(PlatRecv(PlatSocketTcp(), buffer, 8), PLAT_SOCKET_ERROR);
    EXPECT_TRUE(PlatLastSocketWouldBlock());  // nothing scripted: an empty socket
    EXPECT_EQ(PlatRecv(other + 10, buffer, 8), PLAT_SOCKET_ERROR);  // never opened
    EXPECT_FALSE(PlatLastSocketWouldBlock());

    // The other thread's last receive is its own.
    std::thread([&] {
        // Any number that was never handed out will do. The join in the same statement keeps the
        // buffer, captured by reference, alive for as long as the thread uses it.
        EXPECT_EQ(PlatRecv(-5, buffer, 8), PLAT_SOCKET_ERROR);
        EXPECT_FALSE(PlatLastSocketWouldBlock());
    }).join();
}

TEST_F(StubTest, SendsTakeWhatIsScriptedAndRecordTheBytesTaken) {
    PlatSocket socket = PlatSocketTcp();
    // One entry is used up for each send: the first takes 2 bytes, the second fails.
    Stub().sendResults = {2, -1};
    const uint8_t bytes[] = {10, 11, 12, 13};
    EXPECT_EQ(PlatSend(socket, bytes, 4), 2);
    EXPECT_EQ(PlatSend(socket, bytes + 2, 2), PLAT_SOCKET_ERROR);
    EXPECT_EQ(PlatSend(socket, bytes + 2, 2), 2);  // nothing scripted: all of it
    // The failed send adds no bytes. Had it done so, 12 and 13 would appear twice, since the third
    // send repeats what the second offered.
    EXPECT_EQ(StubSentBytes(), (std::vector<uint8_t>{10, 11, 12, 13}));
    // After a shutdown a send is refused even though nothing is scripted, which before it meant
    // that all bytes were taken.
    PlatShutdownSocket(socket);
    EXPECT_EQ(PlatSend(socket, bytes, 1), PLAT_SOCKET_ERROR);
    // A refused send still gets its entry, with the size that was asked for and no bytes.
    const StubSend& refused = Stub().sends.back();
    EXPECT_EQ(refused.socket, 1000);
    EXPECT_EQ(refused.size, 1);
    EXPECT_EQ(refused.result, PLAT_SOCKET_ERROR);
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(Stub().calls.back().op, "Send");
    EXPECT_TRUE(Stub().calls.back().failed);
}

TEST_F(StubTest, PostedQuitComesOutFirstWithTheLatestCode) {
    PlatWindow* window = MakeWindow();
    // Queued before the two quits but delivered after them: a pending quit goes ahead of the
    // messages.
    StubPushMessage(window, WM_ACTIVATE, WA_ACTIVE);
    PlatPostQuitMessage(3);
    PlatPostQuitMessage(7);
    PlatMsg msg{};
    ASSERT_TRUE(PlatPeekMessage(&msg));
    // Two posts give one WM_QUIT with the later code, 7; the next peek already returns the
    // activation. Both codes are still listed in Stub().quits.
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_TRUE(PlatPeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_ACTIVATE);
    EXPECT_EQ(msg.window, window);
    // Dispatching is what reaches Procedure; the 0 is what PlatDefWindowProc answered there.
    EXPECT_EQ(PlatDispatchMessage(&msg), 0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, WM_ACTIVATE);
    EXPECT_FALSE(PlatPeekMessage(&msg));
    // An empty peek does not leave the previous message behind: it sets the message to WM_NULL.
    EXPECT_EQ(msg.message, WM_NULL);
    EXPECT_EQ(Stub().quits, (std::vector<int>{3, 7}));
}

TEST_F(StubTest, EmptyPeeksCountTheWaitsTheRealQueueWouldSleep) {
    PlatWindow* window = MakeWindow();
    PlatDevice* device = PlatCreateDevice(window, PlatPresentParams{true, 0, 0, 0, 0},
                                          PLAT_CREATE_SOFTWARE);
    PlatMsg msg{};
    // One step per row: what happens before the peek, and whether it waits.
    struct Step {
        const char* before;  // "", "present", "due", "message"
        bool waits;
    };
    // An empty peek waits only when the empty peek before it was followed by nothing. A present, a
    // frame that is due or a message taken out each let one empty peek through without a wait, and
    // so does the start. Of these seven rows the second, fourth and last wait, three in all.
    const Step steps[] = {{"", false},    {"", true},         {"present", false}, {"", true},
                          {"due", false}, {"message", false}, {"", true}};
    int waits = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.before);
        // A std::string, so that the comparisons below look at the text and not at the pointers.
        const std::string before = step.before;
        if (before == "present") PlatPresent(device);
        if (before == "due") PlatFrameDue();
        if (before == "message") {
            StubPushMessage(window, WM_PAINT);
            // The pushed message has to be taken out by a peek of its own, so that the peek being
            // tested finds the queue empty.
            ASSERT_TRUE(PlatPeekMessage(&msg));
        }
        EXPECT_FALSE(PlatPeekMessage(&msg));
        waits += step.waits;
        EXPECT_EQ(Stub().idleWaits, waits);
        // The peek was the last call made, so its entry is at the end, here with WM_NULL as the
        // value it gave.
        const StubCall& peek = Stub().calls.back();
        EXPECT_EQ(peek.op, "PeekMessage");
        EXPECT_EQ(peek.value, int64_t{WM_NULL});
        EXPECT_EQ(peek.waits, step.waits);
    }
}

TEST_F(StubTest, CloseButtonTellsTheProcedureBeforeTheWindowGoes) {
    PlatWindow* window = MakeWindow();
    PlatDevice* device = PlatCreateDevice(window, PlatPresentParams{true, 0, 0, 0, 0},
                                          PLAT_CREATE_SOFTWARE);
    // Nothing happens to the window yet; the close is carried out by the peek that reaches it.
    StubPushClose(window);
    StubPushMessage(window, WM_ACTIVATE, WA_INACTIVE);  // for a window gone: dropped
    PlatMsg msg{};
    // The procedure's quit comes out of the very peek that closed the window.
    ASSERT_TRUE(PlatPeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, WM_DESTROY);
    EXPECT_EQ(heard[0].window, window);
    // The order that counts: the procedure hears WM_DESTROY while the window is still live, and
    // only then is the window marked destroyed. Code in the procedure may therefore still use its
    // window.
    EXPECT_TRUE(heard[0].windowLiveThen);
    EXPECT_TRUE(Stub().windows[0].destroyed);
    EXPECT_FALSE(PlatPeekMessage(&msg));
    // The device outlives the close as a handle, but with its window gone it reports itself lost.
    EXPECT_EQ(PlatTestCooperativeLevel(device), PLAT_DEVICE_LOST);
    EXPECT_FALSE(PlatDestroyWindow(window));  // already gone

    // The game's own destruction sends nothing, as in the real backend.
    heard.clear();
    PlatWindow* second = MakeWindow();
    EXPECT_TRUE(PlatDestroyWindow(second));
    EXPECT_TRUE(heard.empty());

    // A signal closes every live window; with none left it posts the quit itself.
    PlatWindow* a = MakeWindow();
    PlatWindow* b = MakeWindow();
    StubPushSignal();
    // The one peek closes both windows, in the order they were made. Each call of Procedure posts
    // a quit, and the two come out as one WM_QUIT.
    ASSERT_TRUE(PlatPeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].window, a);
    EXPECT_EQ(heard[1].window, b);
    StubPushSignal();
    ASSERT_TRUE(PlatPeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    // Still the two entries from before: the second signal found no live window, so Procedure was
    // not called and the quit can only have come from the stub.
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(StubTest, NamedFailuresFailTheirOperationOnly) {
    RunFolder folder;
    ASSERT_TRUE(folder.Enter("quelm-stub"));
    std::ofstream("tune.wav") << "RIFF";
    std::ofstream("sky.bmp") << "BM";

    // Plain function pointers, so the lambdas capture nothing. They reach the stub through Stub()
    // and find their files through the working directory.
    struct Case {
        const char* name;
        void (*script)();
        bool (*made)();  // the operation, true when it succeeded
    };
    // Most rows name an operation in Stub().fail; the texture path and the frequency have switches
    // of their own. Where an operation needs another first, made does both: sound is started
    // before a segment is loaded, and the keyboard gets its data format before it is acquired.
    const Case cases[] = {
        {"CreateWindow", [] { Stub().fail = {"CreateWindow"}; },
         [] { return MakeWindow() != nullptr; }},
        {"RegisterWindowClass", [] { Stub().fail = {"RegisterWindowClass"}; },
         [] { return PlatRegisterWindowClass("Other", Procedure); }},
        {"CreateTextureFromFile", [] { Stub().fail = {"CreateTextureFromFile"}; },
         [] { return PlatCreateTextureFromFile("sky.bmp") != nullptr; }},
        {"path of a texture", [] { Stub().failPaths = {"sky.bmp"}; },
         [] { return PlatCreateTextureFromFile("sky.bmp") != nullptr; }},
        {"LoadSegment", [] { Stub().fail = {"LoadSegment"}; },
         [] { return PlatSoundStartup() && PlatLoadSegment("tune.wav") != nullptr; }},
        {"SoundStartup", [] { Stub().fail = {"SoundStartup"}; },
         [] { return PlatSoundStartup() && PlatLoadSegment("tune.wav") != nullptr; }},
        {"CreateReplacement", [] { Stub().fail = {"CreateReplacement"}; },
         [] {
             // With CreateReplacement scripted to fail there is no file, and the commit must not
             // be tried.
             PlatFile* file = PlatCreateReplacement("quelm.ini");
             return file != nullptr && PlatCommitReplacement(file);
         }},
        {"CommitReplacement", [] { Stub().fail = {"CommitReplacement"}; },
         [] { return PlatCommitReplacement(PlatCreateReplacement("quelm.ini")); }},
        {"InputStartup", [] { Stub().fail = {"InputStartup"}; }, [] { return PlatInputStartup(); }},
        {"Acquire", [] { Stub().fail = {"Acquire"}; },
         [] {
             PlatInputDevice* keyboard = PlatCreateInputDevice(PlatInputKind::Keyboard);
             return PlatSetDataFormat(keyboard, 256) == PLAT_OK && PlatAcquire(keyboard) == PLAT_OK;
         }},
        {"frequency", [] { Stub().frequencyFails = true; },
         [] {
             int64_t f = 0;
             return PlatQueryPerformanceFrequency(&f);
         }},
    };
    // Looks at all calls since the last reset, so it tells about one run of one case.
    auto anyFailed = [] {
        for (const StubCall& call : Stub().calls) {
            if (call.failed) return true;
        }
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StubReset();
        ASSERT_TRUE(PlatRegisterWindowClass("StubTest", Procedure));
        // The unscripted run proves that the operation can succeed in this folder. Without it, a
        // missing file would pass for the scripted failure.
        EXPECT_TRUE(c.made()) << "works unscripted";
        EXPECT_FALSE(anyFailed());
        StubReset();
        ASSERT_TRUE(PlatRegisterWindowClass("StubTest", Procedure));
        // Scripted only after the fixture's class is registered. In the RegisterWindowClass case
        // the assertion above would otherwise be the call that fails.
        c.script();
        EXPECT_FALSE(c.made()) << "fails scripted";
        EXPECT_TRUE(anyFailed()) << "the failed call is recorded as failed";
    }

    // Only the Nth call: the hardware device fails, the software retry works.
    StubReset();
    ASSERT_TRUE(PlatRegisterWindowClass("StubTest", Procedure));
    // Counted from 1 and by operation name, so the calls of other operations in between do not
    // matter.
    Stub().failNth = {{"CreateDevice", {1}}};
    PlatWindow* window = MakeWindow();
    PlatPresentParams params{true, 0, 0, 0, 0};
    EXPECT_EQ(PlatCreateDevice(window, params, PLAT_CREATE_HARDWARE), nullptr);
    EXPECT_NE(PlatCreateDevice(window, params, PLAT_CREATE_SOFTWARE), nullptr);
    std::vector<std::pair<uint32_t, bool>> devices;  // flags, failed
    for (const StubCall& call : Stub().calls) {
        if (call.op == "CreateDevice") devices.emplace_back(call.flags, call.failed);
    }
    EXPECT_EQ(devices, (std::vector<std::pair<uint32_t, bool>>{{PLAT_CREATE_HARDWARE, true},
                                                               {PLAT_CREATE_SOFTWARE, false}}));
    // The failed creation leaves no handle behind, so only the software device is live.
    EXPECT_EQ(StubLiveHandles().devices, 1);

    // A failing PlatResult answers the code scripted for it.
    Stub().fail = {"GetDeviceState"};
    // The name stands in both lists: fail makes the call fail, and failResult supplies the code it
    // returns.
    Stub().failResult = {{"GetDeviceState", DIERR_INPUTLOST}};
    uint8_t keys[256];
    EXPECT_EQ(PlatGetDeviceState(PlatCreateInputDevice(PlatInputKind::Keyboard), 256, keys),
              DIERR_INPUTLOST);
    folder.Leave();
}

TEST_F(StubTest, FilesAreRealWithTheGamesSeparatorAndExactNames) {
    RunFolder folder;
    ASSERT_TRUE(folder.Enter("quelm-stub"));
    std::filesystem::create_directory("Characters");
    PlatFile* out = PlatCreateReplacement("Characters\\Ken.ini");
    ASSERT_NE(out, nullptr);
    // The bytes go to a file with .new added to its name, so the real name appears only with the
    // commit and a reader never meets a half-written file.
    EXPECT_TRUE(PlatWriteFile(out, "hello", 5));
    EXPECT_FALSE(std::filesystem::exists("Characters/Ken.ini"));  // not before the commit
    EXPECT_TRUE(PlatCommitReplacement(out));
    EXPECT_TRUE(std::filesystem::exists("Characters/Ken.ini"));
    EXPECT_FALSE(std::filesystem::exists("Characters/Ken.ini.new"));
    // Closed without a commit, a replacement leaves the old file alone.
    out = PlatCreateReplacement("Characters\\Ken.ini");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(PlatWriteFile(out, "bye", 3));
    // Closing gives up the replacement and removes its .new file. That the old content survived is
    // seen below, where the file is read as 5 bytes of hello and not as bye.
    EXPECT_TRUE(PlatCloseFile(out));
    EXPECT_FALSE(std::filesystem::exists("Characters/Ken.ini.new"));

    // The stub folds no case itself; a file system that does (Windows) finds
    // the file all the same.
    PlatFile* folded = PlatOpenFileRead("characters\\ken.ini");
    // Asks the file system itself instead of the platform, because folding case is a property of
    // the volume the folder lies on.
    if (std::filesystem::exists("characters/ken.ini")) {
        EXPECT_TRUE(PlatCloseFile(folded));
    } else {
        EXPECT_EQ(folded, nullptr);
    }
    EXPECT_EQ(PlatOpenFileRead("Characters"), nullptr);           // a folder is no file
    PlatFile* in = PlatOpenFileRead("Characters\\Ken.ini");
    ASSERT_NE(in, nullptr);
    uint64_t size = 0;
    EXPECT_TRUE(PlatGetFileSize(in, &size));
    EXPECT_EQ(size, 5u);
    char text[8] = {};
    size_t got = 0;
    // Asks for 8 bytes and gets 5. A short read is a success, so the caller must go by got; the
    // text has no terminator of its own to rely on.
    EXPECT_TRUE(PlatReadFile(in, text, sizeof text, &got));
    EXPECT_EQ(std::string(text, got), "hello");
    // At the end of the file the read still succeeds, with 0 bytes. A reading loop has to stop on
    // got, not on the return value.
    EXPECT_TRUE(PlatReadFile(in, text, sizeof text, &got));
    EXPECT_EQ(got, 0u);  // the end
    EXPECT_TRUE(PlatCloseFile(in));
    EXPECT_FALSE(PlatCloseFile(in));
    EXPECT_EQ(Stub().misuse, (std::vector<std::string>{"CloseFile with a released file"}));
    // The names are listed as they were asked for, with the game's separators, and include the two
    // opens that do not count on success.
    EXPECT_EQ(Stub().filesRead,
              (std::vector<std::string>{"characters\\ken.ini", "Characters", "Characters\\Ken.ini"}));

    // A commit and a plain close both give up the handle of a replacement, so nothing is left
    // open.
    EXPECT_EQ(StubLiveHandles().files, 0);
    folder.Leave();
}

TEST_F(StubTest, AcceptWaitsUntilAPeerIsPushedOrTheSocketIsShutDown) {
    PlatSocket listener = PlatSocketTcp();
    // A starting value that stands for no answer yet. It is atomic because this thread reads it
    // while the other may be writing it.
    std::atomic<PlatSocket> accepted{-2};
    uint32_t address = 0;
    uint16_t port = 0;
    std::thread server([&] { accepted = PlatAccept(listener, &address, &port); });
    while (StubCalls("Accept") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The call is recorded when it is entered, before it waits. That is why the loop above can
    // tell that the thread has arrived, and why no result is there yet.
    EXPECT_EQ(accepted.load(), -2);  // still waiting
    StubPushAccept(StubAccept{true, 0x0A000002, 4242});
    // Joined before address and port are read: they are plain variables that the other thread
    // writes.
    server.join();
    // The accepted peer gets a socket of its own with the next number, and the listener stays
    // open.
    EXPECT_EQ(accepted.load(), listener + 1);
    EXPECT_EQ(address, 0x0A000002u);
    EXPECT_EQ(port, 4242);
    ASSERT_EQ(Stub().calls.back().op, "Accept");
    EXPECT_TRUE(Stub().calls.back().waits);
    EXPECT_FALSE(Stub().calls.back().failed);

    PlatSocket client = PlatSocketTcp();
    std::atomic<int> connected{-1};
    // Nothing is scripted for this connect, so it waits until the socket is shut down. The result
    // is 1 or 0, which keeps it apart from the starting value of -1.
    std::thread connecting([&] { connected = PlatConnect(client, 0x7F000001, 9) ? 1 : 0; });
    while (StubCalls("Connect") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A shutdown wakes the waiting connect and makes it fail, but the socket still has to be
    // closed afterwards.
    PlatShutdownSocket(client);  // as CloseNetwork wakes it
    connecting.join();
    EXPECT_EQ(connected.load(), 0);
    PlatCloseSocket(client);
    PlatCloseSocket(client);
    EXPECT_EQ(Stub().misuse.size(), 1u);  // the second close
    EXPECT_EQ(StubLiveHandles().sockets, 2);  // the listener and its peer
}

TEST_F(StubTest, HandlesReleasedTwiceAreMisuseButStaleOnesAreNot) {
    RunFolder folder;
    ASSERT_TRUE(folder.Enter("quelm-stub"));
    std::ofstream("ob.bmp") << "BM";
    PlatTexture* texture = PlatCreateTextureFromFile("ob.bmp");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(StubLiveHandles().textures, 1);
    PlatReleaseTexture(texture);
    PlatReleaseTexture(texture);
    EXPECT_EQ(Stub().misuse, (std::vector<std::string>{"ReleaseTexture with a released texture"}));
    // The second release is noted as misuse and changes nothing else: the count stays at 0 and
    // does not drop below it.
    EXPECT_EQ(StubLiveHandles().textures, 0);

    // Sound has to be started before a segment can be loaded.
    PlatSoundStartup();
    std::ofstream("hit.wav") << "RIFF";
    PlatSegment* segment = PlatLoadSegment("hit.wav");
    ASSERT_NE(segment, nullptr);
    StubReset();  // the next test's fixture, with the game still holding it
    // The segment was made before the reset, so the stub treats it as stale: releasing it does
    // nothing, and playing it returns false and records nothing. A handle released twice within
    // one recording is misuse, as with the texture above.
    PlatReleaseSegment(segment);
    EXPECT_FALSE(PlatPlaySegment(segment, true));
    EXPECT_TRUE(Stub().misuse.empty());
    EXPECT_TRUE(Stub().played.empty());
    folder.Leave();
}

TEST_F(StubTest, CounterGivesTheScriptedCountsAndSteps) {
    Stub().frequency = 1000;
    Stub().count = 5000;
    Stub().countStep = 16;
    int64_t value = 0;
    ASSERT_TRUE(PlatQueryPerformanceFrequency(&value));
    EXPECT_EQ(value, 1000);
    // The count is handed out first and stepped afterwards, so the first answer is 5000 itself and
    // the second 5016. Asking for the frequency does not step it.
    ASSERT_TRUE(PlatQueryPerformanceCounter(&value));
    EXPECT_EQ(value, 5000);
    ASSERT_TRUE(PlatQueryPerformanceCounter(&value));
    EXPECT_EQ(value, 5016);
    // A frequency of 0 makes the query fail, without the frequencyFails switch.
    Stub().frequency = 0;
    EXPECT_FALSE(PlatQueryPerformanceFrequency(&value));
}

TEST_F(StubTest, InetAddrReadsTextAsInetAddrDoes) {
    struct Case {
        const char* text;
        uint32_t address;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001}, {"10.1", 0x0A000001},        {"0x7f.1", 0x7F000001},
        {"010.0.0.1", 0x08000001}, {"1.2.3.4 tail", 0x01020304}, {"1.2.3.256", PLAT_INADDR_NONE},
        {"1.2.3.4.5", PLAT_INADDR_NONE}, {"08.1.1.1", PLAT_INADDR_NONE}, {"", PLAT_INADDR_NONE},
        {"host", PLAT_INADDR_NONE}, {"1..2", PLAT_INADDR_NONE},  {"4294967295", PLAT_INADDR_NONE},
        {"4294967294", 0xFFFFFFFE}, {"0x", PLAT_INADDR_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlatInetAddr(c.text), c.address);
    }
    uint32_t address = 0;
    EXPECT_TRUE(PlatResolveHost("localhost", &address));
    // The address comes in the same form as from PlatInetAddr, with the first part in the highest
    // byte.
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_FALSE(PlatResolveHost("nowhere.invalid", &address));
}

}  // namespace
