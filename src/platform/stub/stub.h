// The recording platform: every operation of platform.h (and platform_tools.h)
// as a fake that writes what it was asked into one record and answers what the
// test scripted there. Unit tests link game code against quelm_platform_stub
// instead of the real backend, set up Stub(), run the game's code and read the
// record back.
//
// What it does for real: files (the working directory, through the standard
// library; "\" becomes "/", names are taken exactly as written), threads and
// sleeping. Everything else is pretend: windows, devices, textures, fonts,
// input devices and segments are small records; sockets are numbers.
//
// Handles stay valid memory until the process ends, so that a handle released
// twice, or used after its release, is caught and written to `misuse` instead
// of corrupting the heap. Handles made before the last StubReset are stale:
// operations on them do nothing and are not misuse, so that a fixture may reset
// while game globals still hold the previous test's handles.
//
// Threads: every operation locks StubMutex(). A test that reads or changes
// Stub() while a second thread runs (the connection thread) holds that lock
// too, or uses the StubPush* and Stub*Text helpers, which lock by themselves
// (and so must not be called with the lock held). Window procedures and thread
// procedures run without the lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_tools.h"

// The first socket number handed out after a reset; later ones count up.
constexpr PlatSocket STUB_FIRST_SOCKET = 1000;

// One window made, live or destroyed.
struct StubWindowRecord {
    PlatWindow* handle = nullptr;  // what the game was given
    int id = 0;                    // 1 for the first window after the reset
    std::string className;
    std::string title;
    bool windowed = true;
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool destroyed = false;        // by PlatDestroyWindow or the close button
};

// One device made, live or released.
struct StubDeviceRecord {
    PlatDevice* handle = nullptr;
    int id = 0;                    // 1 for the first device after the reset
    int windowId = 0;              // the window it was made on
    PlatPresentParams params{};
    uint32_t createFlags = 0;      // PLAT_CREATE_HARDWARE or PLAT_CREATE_SOFTWARE
    bool released = false;
};

struct StubMessageBox {
    int ownerId = 0;               // the owner window's id, 0 for none
    std::string text;              // as given ("" for null)
    std::string caption;           // as given ("Error" for null, as Windows shows)
    uint32_t style = 0;
};

// One quad really drawn: a device with a live window, a stream of at least four
// vertices and a live texture. Anything less draws nothing and is only logged.
struct StubDraw {
    int deviceId = 0;
    std::string texture;           // the texture's game path, or "pixels WxH"
    int vertexBuffer = 0;          // the stream's id
    std::array<PlatVertex, 4> vertices{};  // the stream's first four at draw time
    float viewX = 0, viewY = 0, viewZ = 0;
    bool alphaTest = false;        // PLAT_RS_ALPHATESTENABLE at draw time
    uint32_t alphaRef = 0;         // PLAT_RS_ALPHAREF at draw time
};

struct StubTextDraw {
    std::string font;              // the face the font was made with
    int fontHeight = 0;
    std::string text;
    PlatRect rect{};
    uint32_t flags = 0;            // DT_*
    uint32_t argb = 0;
};

struct StubFontRecord {
    std::string face;
    int height = 0;
    int weight = 0;
};

struct StubSend {
    PlatSocket socket = PLAT_INVALID_SOCKET;
    int size = 0;                  // bytes the game offered
    int result = 0;                // what PlatSend returned
    std::vector<uint8_t> bytes;    // the bytes taken (result of them; none on an error)
};

struct StubConnectRecord {
    PlatSocket socket = PLAT_INVALID_SOCKET;
    uint32_t address = 0;          // host order
    uint16_t port = 0;
};

struct StubBindRecord {
    PlatSocket socket = PLAT_INVALID_SOCKET;
    uint16_t port = 0;
};

struct StubPlayed {
    std::string segment;           // the segment's game path
    bool secondary = false;
};

// One scripted answer of PlatRecv. Data longer than the buffer is read over
// several calls. Closed stays at the front: every later read returns 0, as
// after a real peer's close.
struct StubReceive {
    enum Kind { Data, WouldBlock, Closed, Error };
    Kind kind = Data;
    std::vector<uint8_t> bytes;    // Data only
};

// One scripted answer of PlatAccept: a peer (a fresh socket with this address
// and port) or a failure.
struct StubAccept {
    bool peer = true;
    uint32_t address = 0x7F000001;  // host order
    uint16_t port = 50000;
};

// One scripted event for PlatPeekMessage.
struct StubEvent {
    enum Kind {
        Message,  // msg comes out as it is (dropped when its window is dead)
        Close,    // the close button of msg.window: WM_DESTROY reaches its
                  // procedure, then the window is destroyed; nothing comes out
        Signal,   // a termination signal: every live window is closed that way;
                  // with none, a quit with code 0 is posted
    };
    Kind kind = Message;
    PlatMsg msg{};
};

struct StubSize {
    int width = 0;
    int height = 0;
};

// Handles of each kind made since the reset and not yet released.
struct StubLive {
    int windows = 0;         // not destroyed
    int devices = 0;
    int vertexBuffers = 0;
    int textures = 0;
    int fonts = 0;
    int files = 0;
    int threads = 0;         // not joined
    int segments = 0;
    int sockets = 0;         // not closed
};

// The whole record. Default member values are the state after StubReset.
struct StubState {
    // --- The counter ---------------------------------------------------------
    int64_t frequency = 1000000;   // counts per second; 0 fails the query
    int64_t count = 0;             // what the next counter read returns
    int64_t countStep = 0;         // added to count after every read
    bool frequencyFails = false;   // "no high-resolution counter"

    // --- Scripted failures -----------------------------------------------------
    // Operation names are the function names without "Plat" ("CreateWindow",
    // "LoadSegment", "Acquire", ...); "CreateTexture" stands for both texture
    // creations. A listed operation fails on every call.
    std::set<std::string> fail;
    // Operation -> the calls that fail, counting from 1 since the reset
    // (e.g. {"CreateDevice", {1}}: hardware fails, the software retry works).
    std::map<std::string, std::set<int>> failNth;
    // What a failing operation that returns a PlatResult answers (default E_FAIL).
    std::map<std::string, PlatResult> failResult;
    // Game paths (exactly as the game passes them) whose open, create, load,
    // replace, delete or font add fails even though the file may exist.
    std::set<std::string> failPaths;

    // --- What was called ------------------------------------------------------
    // One line per call, in order: the operation's name, its arguments and,
    // for a call that failed, " FAILED" at the end. E.g.
    //   "CreateWindow 640x480 windowed at 0,0", "Present",
    //   "MessageBox ERROR: Could not create font", "Send 1000 12 -> 12".
    std::vector<std::string> log;
    std::map<std::string, int> calls;  // operation -> calls since the reset
    std::set<std::string> quiet;       // operations kept out of the log (still counted)
    // Handles released twice, used after release, sockets closed twice...
    std::vector<std::string> misuse;

    // --- Windows and messages -------------------------------------------------
    std::map<std::string, PlatWindowProc> windowClasses;  // registered now
    std::vector<StubWindowRecord> windows;                // every window made
    std::deque<StubEvent> events;      // what the next peeks find, in order
    bool quitPending = false;          // a posted quit waits: it comes out first
    int quitCode = 0;                  // its exit code (a later post replaces it)
    // The real queue's idle wait, kept the same way but never slept: an empty
    // peek sets mayWait; a present or PlatFrameDue clears it. An empty peek
    // that finds it set is one the real queue would have slept in: it is
    // counted here and logged as "PeekMessage none, waits".
    bool mayWait = false;
    int idleWaits = 0;
    std::vector<int> quits;            // every quit posted, by exit code
    bool cursorShown = true;
    std::vector<StubMessageBox> messageBoxes;
    int messageBoxResult = IDOK;       // what every box answers

    // --- Display --------------------------------------------------------------
    std::vector<PlatDisplayMode> displayModes = {
        {640, 480, 60, 0x16161804}, {800, 600, 60, 0x16161804}, {1024, 768, 60, 0x16161804}};
    PlatDisplayMode desktopMode = {1024, 768, 60, 0x16161804};
    std::vector<StubDeviceRecord> devices;   // every device made
    PlatResult cooperativeLevel = PLAT_OK;   // what a live device answers...
    std::deque<PlatResult> cooperativeLevels;  // ...after these, one per call
    std::vector<uint32_t> clears;            // colours of PlatClear
    int presents = 0;
    std::vector<StubDraw> draws;
    std::vector<StubTextDraw> texts;
    std::vector<StubFontRecord> fonts;       // every font made
    std::vector<std::string> fontResources;  // added and not removed, by game path
    std::vector<std::string> texturesLoaded;  // game paths of textures made from files
    // Sizes PlatGetTextureSize reports for textures made from these game paths,
    // and PlatReadPictureSize for the files; a texture from any other file has
    // no known size, and its file reads as 64 x 64.
    std::map<std::string, StubSize> textureSizes;
    // What PlatLargestTextureSide answers: a file whose size above is larger
    // does not become a texture.
    int largestTextureSide = 8192;

    // --- Files ----------------------------------------------------------------
    std::vector<std::string> filesRead;     // every PlatOpenFileRead path, as given
    std::vector<std::string> filesWritten;  // every PlatCreateReplacement path, as given

    // --- Input ----------------------------------------------------------------
    std::array<uint8_t, 256> keys{};                 // what a keyboard read gives...
    std::deque<std::array<uint8_t, 256>> keyReads;   // ...after these, one per read
    PlatMouseState mouse{};    // a mouse read gives it, then its motion is spent
    std::deque<PlatMouseState> mouseReads;           // read before mouse, one per read
    bool relativeMouse = false;
    PlatControllerBindings controllers[2]{};
    bool controllerMenuKeys = true;

    // --- Sound ----------------------------------------------------------------
    bool soundOpen = false;                   // started and not shut down
    std::vector<std::string> segmentsLoaded;  // game paths
    std::vector<StubPlayed> played;

    // --- Network --------------------------------------------------------------
    bool socketsStarted = false;
    std::set<PlatSocket> openSockets;
    std::set<PlatSocket> shutSockets;         // shut down and not yet closed
    std::vector<StubBindRecord> binds;
    std::vector<StubConnectRecord> connectCalls;
    std::vector<StubSend> sends;
    std::deque<int> sendResults;    // next PlatSend results: n takes at most n bytes,
                                    // negative fails; none left: all is taken
    std::deque<StubReceive> receives;  // none left: the socket would block
    // PlatAccept and PlatConnect take the next of these; with none, they wait,
    // as the real ones do, until one is pushed or the socket is shut down or
    // closed (and then fail).
    std::deque<StubAccept> accepts;
    std::deque<bool> connects;
    std::map<std::string, uint32_t> hosts = {{"localhost", 0x7F000001}};  // for PlatResolveHost
    std::map<std::string, uint32_t> inetAddrs;  // PlatInetAddr answers instead of converting
};

// The one record. Between StubReset and the end of a test, handles in it stay
// valid.
StubState& Stub();
// Wipes the record to its defaults, makes every handle stale and closes the
// files still open. Not while a second thread uses the stub.
void StubReset();
std::mutex& StubMutex();

// Locking helpers, for use while a second thread may run.
std::string StubLogText();                                  // the log, a line each
std::vector<std::string> StubLogLines(const std::string& op);  // lines of one operation
int StubCalls(const std::string& op);
std::vector<uint8_t> StubSentBytes();                       // every byte taken by sends
StubLive StubLiveHandles();
void StubPushMessage(PlatWindow* window, uint32_t message, uintptr_t wParam = 0,
                     intptr_t lParam = 0);
void StubPushClose(PlatWindow* window);
void StubPushSignal();
void StubPushReceive(std::vector<uint8_t> bytes);
void StubPushReceive(StubReceive::Kind kind);
void StubPushAccept(StubAccept accept = {});
void StubPushConnect(bool connected);
// The window with this id (1 = the first since the reset), null when none.
PlatWindow* StubWindow(int id);
