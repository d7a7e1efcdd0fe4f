// The recording platform: every operation of platform.h the game calls, as a
// fake that writes what it was asked into one record and answers what the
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
// Threads: every operation locks the stub. A test reads or changes Stub() only
// while no second thread (the connection thread) runs; meanwhile it uses the
// helpers at the end of this header, which lock by themselves. Window
// procedures and thread procedures run without the lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

// The first socket number handed out after a reset; later ones count up.
constexpr PlatSocket STUB_FIRST_SOCKET = 1000;

// One call of an operation, written when the call begins, so that calls made
// from inside it (a window procedure run by a dispatch) come after it. The
// fields an operation does not name stay at their defaults:
//   CreateWindow   width, height, windowed: as asked
//   CreateDevice   flags: PLAT_CREATE_*; windowed; width, height: the full-screen mode
//   ShowCursor     value: 1 shown, 0 hidden
//   PeekMessage    value: the message taken out (WM_NULL for none); waits: an
//                  empty peek the real queue would have slept in
//   PostQuitMessage, Sleep, QueryPerformanceFrequency, QueryPerformanceCounter,
//   Send, Recv     value: the exit code, the milliseconds, the number answered
//   Accept, Connect  waits: it blocked (no peer pushed yet; a connect always does)
struct StubCall {
    std::string op;       // the operation's name without "Plat": "CreateWindow"
    bool failed = false;  // it answered a failure (for Recv: not a mere "would block")
    bool waits = false;
    int64_t value = 0;
    int width = 0, height = 0;  // pixels
    bool windowed = false;
    uint32_t flags = 0;
};

// One window made, live or destroyed.
struct StubWindowRecord {
    PlatWindow* handle = nullptr;  // what the game was given
    bool destroyed = false;        // by PlatDestroyWindow or the close button
};

struct StubMessageBox {
    int ownerId = 0;               // the owner window: 1 for the first made since the reset, 0 for none
    std::string text;              // as given ("" for null)
    std::string caption;           // as given ("Error" for null, as Windows shows)
    uint32_t style = 0;
};

struct StubTrace {
    std::string caption;           // as given ("" for null)
    std::string text;
};

// One quad really drawn: a device with a live window, a stream of at least four
// vertices and a live texture. Anything less draws nothing.
struct StubDraw {
    std::string texture;           // the texture's game path
    std::array<PlatVertex, 4> vertices{};  // the stream's first four at draw time
    float viewX = 0, viewY = 0;    // the view translation at draw time
    bool alphaTest = false;        // PLAT_RS_ALPHATESTENABLE at draw time
};

struct StubTextDraw {
    std::string text;
    PlatRect rect{};
    uint32_t flags = 0;            // DT_*
    uint32_t argb = 0;
};

struct StubSend {
    PlatSocket socket = PLAT_INVALID_SOCKET;
    int size = 0;                  // bytes the game offered
    int result = 0;                // what PlatSend returned
    std::vector<uint8_t> bytes;    // the bytes taken (result of them; none on an error)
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
    // "LoadSegment", "Acquire", ...). A listed operation fails on every call.
    std::set<std::string> fail;
    // Operation -> the calls that fail, counting from 1 since the reset
    // (e.g. {"CreateDevice", {1}}: hardware fails, the software retry works).
    std::map<std::string, std::set<int>> failNth;
    // What a failing operation that returns a PlatResult answers (default E_FAIL).
    std::map<std::string, PlatResult> failResult;
    // Game paths (exactly as the game passes them) whose open, create, load,
    // replace or font add fails even though the file may exist.
    std::set<std::string> failPaths;

    // --- What was called ------------------------------------------------------
    std::vector<StubCall> calls;       // every call since the reset, in order
    // Handles released twice, used after release, sockets closed twice...
    std::vector<std::string> misuse;

    // --- Windows, messages and reports ------------------------------------------
    std::vector<StubWindowRecord> windows;  // every window made
    // The real queue's idle wait, kept the same way but never slept: an empty
    // peek that follows an empty peek with no message taken out, nothing
    // presented and no PlatFrameDue between them is one the real queue would
    // have slept in.
    int idleWaits = 0;
    std::vector<int> quits;            // every quit posted, by exit code
    std::vector<StubMessageBox> messageBoxes;  // each answered IDOK at once
    std::vector<StubTrace> traces;
    // What PlatEnvironmentValue finds; the game's switches are off otherwise.
    std::map<std::string, std::string> environment;

    // --- Display --------------------------------------------------------------
    // The modes PlatGetDisplayModeCount and PlatEnumDisplayMode list, in this
    // order: a test fills its own (or none) and lets the game's mode listing
    // (GetDisplayModes) read them.
    std::vector<PlatDisplayMode> displayModes = {
        {640, 480, 60, 0x16161804}, {800, 600, 60, 0x16161804}, {1024, 768, 60, 0x16161804}};
    PlatResult cooperativeLevel = PLAT_OK;   // what a device with a live window answers
    int presents = 0;
    std::vector<StubDraw> draws;
    std::vector<StubTextDraw> texts;
    std::vector<std::string> texturesLoaded;  // game paths of textures made from files
    // Sizes of the pictures in these files (game paths): PlatReadPictureSize
    // reads them, and a texture larger than largestTextureSide is not made.
    // Any other file reads as 64 x 64 and is never too large.
    std::map<std::string, StubSize> textureSizes;
    int largestTextureSide = 8192;            // what PlatLargestTextureSide answers

    // --- Files ----------------------------------------------------------------
    std::vector<std::string> filesRead;     // every PlatOpenFileRead path, as given
    std::vector<std::string> filesWritten;  // every PlatCreateReplacement and PlatCreateNewFile path, as given

    // --- Input ----------------------------------------------------------------
    // A mouse read gives no motion and no buttons.
    std::array<uint8_t, 256> keys{};                 // what a keyboard read gives...
    std::deque<std::array<uint8_t, 256>> keyReads;   // ...after these, one per read

    // --- Sound ----------------------------------------------------------------
    std::vector<std::string> segmentsLoaded;  // game paths
    std::vector<StubPlayed> played;

    // --- Network --------------------------------------------------------------
    // "localhost" and "" resolve to 127.0.0.1, no other name does. PlatConnect
    // blocks, as with a peer that never answers, until its socket is shut down
    // or closed, and then fails.
    std::vector<StubSend> sends;
    // PlatOpenDatagram opens a socket (on port 4999) through which no
    // datagram ever comes, as behind a network that drops them all; its
    // sends are taken and go nowhere. False: no datagrams at all.
    bool datagramsLost = false;
    std::deque<int> sendResults;    // next PlatSend results: n takes at most n bytes,
                                    // negative fails; none left: all is taken
};

// The one record. Between StubReset and the end of a test, handles in it stay
// valid.
StubState& Stub();
// Wipes the record to its defaults, makes every handle stale and closes the
// files still open. Not while a second thread uses the stub.
void StubReset();

// Locking helpers, for use while a second thread may run.
int StubCalls(const std::string& op);                       // calls begun since the reset
int64_t StubCount();                                        // what the next counter read returns
std::vector<uint8_t> StubSentBytes();                       // every byte taken by sends
StubLive StubLiveHandles();
void StubPushMessage(PlatWindow* window, uint32_t message, uintptr_t wParam = 0,
                     intptr_t lParam = 0);
// The close button of the window: WM_DESTROY reaches its procedure, then the
// window is destroyed; nothing comes out of that peek unless the procedure
// posted a quit.
void StubPushClose(PlatWindow* window);
// A termination signal: every live window is closed as by its close button;
// with none, a quit with code 0 is posted.
void StubPushSignal();
// What the next PlatRecv calls read, in order; with none left, a socket would
// block.
void StubPushReceive(std::vector<uint8_t> bytes);
void StubPushReceive(StubReceive::Kind kind);
// What the next PlatAccept takes; with none, an accept blocks until one is
// pushed or its socket is shut down or closed (and then fails).
void StubPushAccept(StubAccept accept = {});
