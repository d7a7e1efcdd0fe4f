// The recording platform (see stub.h). Standard C++ only: no SDL, no POSIX.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/stub/stub.h"

// Every handle knows the reset epoch it was made in and whether it was
// released; its memory is never given back (see stub.h).
struct PlatWindow {
    // Compared with registry.epoch by Current. A reset raises that number, which makes older
    // handles stale without touching them.
    uint64_t epoch;
    // Counted from 1 again after each reset; the log shows it as "#1".
    int id;
    PlatWindowProc proc;
    bool live;             // not destroyed
    // Making a fullscreen window hides the cursor, and PlatDestroyWindow looks here to know
    // whether to show it again.
    bool windowed;
    // The size asked for at creation; PlatGetBackBufferSize answers it for a windowed device.
    int width, height;
    PlatDevice* device;    // the device made on it last, or null
};

struct PlatDevice {
    uint64_t epoch;
    int id;
    bool live;             // not released
    PlatWindow* window;    // null once the window has gone
    // Kept because a fullscreen device takes its back buffer size from here and not from the
    // window.
    PlatPresentParams params;
    bool alphaTest;
    // PlatSetRenderState holds it to at most 255.
    uint32_t alphaRef;
    float viewX, viewY, viewZ;
    // Not owned. The texture may be released while it is still set, so PlatDrawQuadStrip checks it
    // again at each draw.
    PlatTexture* texture;
    PlatVertexBuffer* stream;
};

struct PlatVertexBuffer {
    uint64_t epoch;
    int id;
    bool live;
    // Sized once at creation and emptied at release. PlatLockVertexBuffer hands out a pointer into
    // it, so it must not be resized in between.
    std::vector<uint8_t> bytes;
};

struct PlatTexture {
    uint64_t epoch;
    bool live;
    std::string name;      // game path, or "pixels WxH"
    // False for a file whose size the test did not give; PlatGetTextureSize then fails.
    bool sizeKnown;
    int width, height;
};

struct PlatFont {
    uint64_t epoch;
    bool live;
    // PlatFontFamily returns a pointer into this string, so it must not change once the font is
    // made.
    std::string face;
    int height;
};

struct PlatFile {
    uint64_t epoch;
    bool live;             // not closed
    // Null once CloseStream has run.
    std::FILE* stream;
    std::string temporary; // a replacement: the new file; else empty
    std::string target;    // a replacement: the file it is to take the place of
};

struct PlatThread {
    uint64_t epoch;
    // Set before the wait begins, so a thread being joined already counts as joined.
    bool joined;
    std::thread thread;
};

struct PlatInputDevice {
    uint64_t epoch;
    PlatInputKind kind;
    uint32_t stateBytes;   // 0 until the data format is set
    bool cooperative;      // bound to a live window
    bool acquired;
};

struct PlatSegment {
    uint64_t epoch;
    bool live;
    std::string path;
};

namespace {

// Handles of every kind ever made. Never destroyed: a game static may still
// release a handle during exit, and the leak checker sees them all held.
struct Registry {
    // Starts at 1 and only grows, so a handle from before a reset cannot match again.
    uint64_t epoch = 1;
    std::vector<PlatWindow*> windows;
    std::vector<PlatDevice*> devices;
    std::vector<PlatVertexBuffer*> vertexBuffers;
    std::vector<PlatTexture*> textures;
    std::vector<PlatFont*> fonts;
    std::vector<PlatFile*> files;
    std::vector<PlatThread*> threads;
    std::vector<PlatInputDevice*> inputDevices;
    std::vector<PlatSegment*> segments;
    int nextWindowId = 1;
    int nextDeviceId = 1;
    int nextVertexBufferId = 1;
    // Closing a socket does not step this back, so within one epoch a number is not handed out
    // twice.
    PlatSocket nextSocket = STUB_FIRST_SOCKET;
};

// References to heap objects that are not deleted. An ordinary static could be destroyed before a
// game static that still calls in during exit, and that call would then lock a dead mutex.
Registry& registry = *new Registry;
StubState& state = *new StubState;
std::mutex& stubMutex = *new std::mutex;
std::condition_variable& socketChanged = *new std::condition_variable;

// PlatLastSocketWouldBlock answers for the calling thread, as errno does.
thread_local bool lastRecvWouldBlock = false;

using Lock = std::unique_lock<std::mutex>;

// Formats into a fixed buffer: vsnprintf cuts longer output, so a result has at most 511
// characters. The arguments are C varargs, so callers cast 64-bit values to the type the format
// names and pass strings through c_str().
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Lets a null argument be logged, since a std::string cannot be built from a null pointer.
std::string Text(const char* text) { return text ? text : "(null)"; }

// Counts the call and tells whether the test scripted it to fail. Lock held.
bool Enter(const char* op, const char* alias = nullptr) {
    // Counted before the checks, so a scripted failure uses up a number too. The first call since
    // the reset is 1; a 2 in failNth fails the second.
    int n = ++state.calls[op];
    if (state.fail.count(op)) return true;
    auto nth = state.failNth.find(op);
    if (nth != state.failNth.end() && nth->second.count(n) != 0) return true;
    // The alias gives several operations one shared count: a texture from a file and then one from
    // pixels make m 1 and then 2, so a test can fail the second texture however it is made. The
    // alias is not counted when op itself was scripted to fail.
    if (alias) {
        int m = ++state.calls[alias];
        if (state.fail.count(alias)) return true;
        auto an = state.failNth.find(alias);
        if (an != state.failNth.end() && an->second.count(m) != 0) return true;
    }
    return false;
}

// Compares the path as the game wrote it, before MapPath: a scripted "a/b" does not match a call
// with a backslash in its place.
bool PathFails(const char* path) { return path && state.failPaths.count(path) != 0; }

PlatResult FailResult(const char* op) {
    auto found = state.failResult.find(op);
    return found != state.failResult.end() ? found->second : E_FAIL;
}

// Writes the call's line. Lock held.
void Log(const char* op, const std::string& args = std::string(), bool failed = false) {
    // A quiet operation has still been counted by Enter; just its line is left out.
    if (state.quiet.count(op)) return;
    // The name comes first, then a space and the arguments, then the mark: a failed write of 12
    // bytes reads "WriteFile 12 FAILED". StubLogLines depends on this order.
    std::string line = op;
    if (!args.empty()) line += " " + args;
    if (failed) line += " FAILED";
    state.log.push_back(std::move(line));
}

void Misuse(const std::string& what) { state.misuse.push_back(what); }

template <typename T>
bool Current(const T* handle) {
    // Reads the epoch through the pointer, which works for a stale handle only because its memory
    // is kept. Deleting a registered handle would break this test.
    return handle && handle->epoch == registry.epoch;
}

// A handle the operation may use: current and not released. A released one is
// misuse; a stale one is quietly nothing.
template <typename T>
bool Usable(const T* handle, const char* op, const char* what) {
    if (!Current(handle)) return false;
    if (!handle->live) {
        Misuse(std::string(op) + " with a released " + what);
        return false;
    }
    return true;
}

std::string MapPath(const char* path) {
    std::string mapped(path);
    std::replace(mapped.begin(), mapped.end(), '\\', '/');
    return mapped;
}

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    // With an error_code, a missing or unreadable path answers false instead of throwing. Links
    // are followed, so a link to a regular file counts as one.
    return std::filesystem::is_regular_file(path, error);
}

std::string WindowName(const PlatWindow* window) {
    return window ? Format("#%d", window->id) : "null";
}

std::string TextureName(const PlatTexture* texture) {
    return texture ? texture->name : "null";
}

const char* MessageName(uint32_t message) {
    switch (message) {
        case WM_NULL: return "WM_NULL";
        case WM_DESTROY: return "WM_DESTROY";
        case WM_ACTIVATE: return "WM_ACTIVATE";
        case WM_QUIT: return "WM_QUIT";
        case WM_SYSCOMMAND: return "WM_SYSCOMMAND";
        // Null makes MessageText fall back to the number in hexadecimal.
        default: return nullptr;
    }
}

// Gives the name or number, then wParam, then the window if there is one: WM_DESTROY with wParam 0
// for window 1 reads "WM_DESTROY 0 #1". lParam does not appear.
std::string MessageText(const PlatMsg& msg) {
    const char* name = MessageName(msg.message);
    std::string text = name ? name : Format("0x%04x", msg.message);
    text += Format(" %llu", static_cast<unsigned long long>(msg.wParam));
    if (msg.window) text += " " + WindowName(msg.window);
    return text;
}

// Keeps one log entry on one line, because StubLogText ends each entry with a line break. A "\r\n"
// becomes two spaces.
std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

std::string Address(uint32_t address) {
    return Format("%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
}

// The pointer reaches into state.windows, so use it under the same lock and before another record
// is added. A reset empties the list, so a stale window gives null.
StubWindowRecord* WindowRecord(const PlatWindow* window) {
    for (StubWindowRecord& record : state.windows) {
        if (record.handle == window) return &record;
    }
    return nullptr;
}

StubDeviceRecord* DeviceRecord(const PlatDevice* device) {
    for (StubDeviceRecord& record : state.devices) {
        if (record.handle == device) return &record;
    }
    return nullptr;
}

// Destroys a live window: its device loses it. Lock held.
void DestroyLiveWindow(PlatWindow* window) {
    // Both directions of the link are cut. The device itself stays live: it draws nothing from now
    // on, and PlatTestCooperativeLevel answers PLAT_DEVICE_LOST for it.
    if (window->device && window->device->window == window) window->device->window = nullptr;
    window->device = nullptr;
    window->live = false;
    if (StubWindowRecord* record = WindowRecord(window)) record->destroyed = true;
}

void PostQuit(int exitCode) {
    // A second post before the first was peeked replaces the code, so a single WM_QUIT comes out;
    // state.quits keeps both.
    state.quitPending = true;
    state.quitCode = exitCode;
    state.quits.push_back(exitCode);
    Log("PostQuitMessage", Format("%d", exitCode));
}

// The close button: the procedure hears WM_DESTROY while the window still
// exists, then the window goes. Called with the lock held; the procedure runs
// without it.
void CloseWindow(Lock& lock, PlatWindow* window) {
    // A window already gone is passed over, so two closes pushed for one window reach its
    // procedure once.
    if (!Current(window) || !window->live) return;
    Log("PeekMessage", "close " + WindowName(window));
    PlatWindowProc proc = window->proc;
    // The mutex is not recursive: a procedure that calls PlatPostQuitMessage or PlatDestroyWindow
    // would hang if it were still held.
    lock.unlock();
    if (proc) proc(window, WM_DESTROY, 0, 0);
    lock.lock();
    // Asked again because things may have changed while the lock was free: the procedure may have
    // destroyed the window itself, or a reset may have made it stale.
    if (Current(window) && window->live) DestroyLiveWindow(window);
}

PlatWindow* FirstLiveWindow() {
    // In order of creation, so a signal closes the oldest window first.
    for (PlatWindow* window : registry.windows) {
        if (Current(window) && window->live) return window;
    }
    return nullptr;
}

// inet_addr's reading of dotted text: one to four numbers, each decimal,
// octal (leading 0) or hexadecimal (0x); the last fills the remaining bytes;
// white space may follow.
bool ParseInetAddress(const char* text, uint32_t* address) {
    // Worked through, "1.2.3" fills parts with 1, 2 and 3 and count with 3; the last number covers
    // the two lowest bytes, so the result is 0x01020003.
    unsigned long long parts[4] = {};
    int count = 0;
    const char* p = text;
    for (;;) {
        // strtoull would skip white space and accept a sign, so a digit is required first. This
        // also refuses an empty text and the gap in "1..2".
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so an older error
        // would otherwise be taken for this number's.
        errno = 0;
        // Base 0 chooses by the prefix: "10" is 10, "010" is 8 and "0x10" is 16. In "08" it stops
        // before the 8, and the test of the following character refuses the text.
        unsigned long long value = std::strtoull(p, &end, 0);
        if (errno != 0 || value > 0xFFFFFFFFull) return false;
        p = end;
        if (*p == '.') {
            // A number with a dot after it fills exactly one byte, and at most three can be
            // followed by another.
            if (count >= 3 || value > 0xFF) return false;
            parts[count++] = value;
            ++p;
            continue;
        }
        if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' &&
            *p != '\v') {
            return false;
        }
        parts[count++] = value;
        break;
    }
    // Indexed by count - 1: the fewer the numbers, the more bytes the last one covers. With two of
    // them it has 24 bits, so "1.16777215" is accepted and "1.16777216" refused.
    static const unsigned long long limits[4] = {0xFFFFFFFFull, 0xFFFFFFull, 0xFFFFull, 0xFFull};
    if (parts[count - 1] > limits[count - 1]) return false;
    uint32_t result = 0;
    // The leading numbers fill bytes from the top, with shifts of 24, 16 and 8; the last one is
    // added unshifted.
    for (int i = 0; i < count - 1; ++i) result |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
    *address = result | static_cast<uint32_t>(parts[count - 1]);
    return true;
}

// How long a waiting accept or connect sleeps before it looks again, should a
// test have scripted its answer by hand instead of through StubPush*.
constexpr auto SOCKET_WAIT_SLICE = std::chrono::milliseconds(5);

// A socket that was shut down but not closed counts as gone too. This is the condition that lets
// another thread end a waiting accept or connect.
bool SocketGone(PlatSocket socket) {
    return !state.openSockets.count(socket) || state.shutSockets.count(socket);
}

}  // namespace

// ---------------------------------------------------------------------------
// The record.

StubState& Stub() { return state; }

// The same mutex the Plat operations take. Holding it keeps other threads from changing the state
// while a test reads it through Stub(), but calling an operation or a locking Stub helper
// meanwhile would deadlock.
std::mutex& StubMutex() { return stubMutex; }

void StubReset() {
    {
        Lock lock(stubMutex);
        // Files hold a real stream, so those still open are closed here. This must come before the
        // epoch is raised, since Current would no longer know them afterwards.
        for (PlatFile* file : registry.files) {
            if (Current(file) && file->live && file->stream) std::fclose(file->stream);
            if (Current(file)) file->live = false;
        }
        // From here on, older handles are stale, and a late release of one is quietly ignored.
        // Threads blocked in PlatAccept or PlatConnect compare this number to learn that they must
        // give up.
        ++registry.epoch;
        registry.nextWindowId = 1;
        registry.nextDeviceId = 1;
        registry.nextVertexBufferId = 1;
        registry.nextSocket = STUB_FIRST_SOCKET;
        // Replaces the whole record at once: scripts, counts, log, queues and open sockets return
        // to their defaults.
        state = StubState{};
    }
    // Wakes blocked threads after the lock is released, so they can take it at once and see the
    // new epoch.
    socketChanged.notify_all();
}

std::string StubLogText() {
    Lock lock(stubMutex);
    std::string text;
    for (const std::string& line : state.log) text += line + "\n";
    return text;
}

std::vector<std::string> StubLogLines(const std::string& op) {
    Lock lock(stubMutex);
    std::vector<std::string> lines;
    for (const std::string& line : state.log) {
        // The character after the name must be a space or the end of the line. Otherwise asking
        // for "CreateTexture" would also return the lines of "CreateTextureFromFile".
        if (line.compare(0, op.size(), op) == 0 && (line.size() == op.size() || line[op.size()] == ' ')) {
            lines.push_back(line);
        }
    }
    return lines;
}

int StubCalls(const std::string& op) {
    Lock lock(stubMutex);
    // Looked up with find, so asking does not add an entry. An alias such as "CreateTexture" has a
    // count here as well.
    auto found = state.calls.find(op);
    return found != state.calls.end() ? found->second : 0;
}

std::vector<uint8_t> StubSentBytes() {
    Lock lock(stubMutex);
    std::vector<uint8_t> bytes;
    // PlatSend stores only the bytes it accepted, so a short send and the later send of its rest
    // join up here without repetition.
    for (const StubSend& send : state.sends) bytes.insert(bytes.end(), send.bytes.begin(), send.bytes.end());
    return bytes;
}

StubLive StubLiveHandles() {
    Lock lock(stubMutex);
    StubLive live;
    auto count = [](const auto& handles, auto alive) {
        int n = 0;
        for (const auto* handle : handles) {
            // Handles of earlier epochs are left out, so what one test left open does not show up
            // after a reset.
            if (Current(handle) && alive(handle)) ++n;
        }
        return n;
    };
    live.windows = count(registry.windows, [](const PlatWindow* h) { return h->live; });
    live.devices = count(registry.devices, [](const PlatDevice* h) { return h->live; });
    live.vertexBuffers =
        count(registry.vertexBuffers, [](const PlatVertexBuffer* h) { return h->live; });
    live.textures = count(registry.textures, [](const PlatTexture* h) { return h->live; });
    live.fonts = count(registry.fonts, [](const PlatFont* h) { return h->live; });
    live.files = count(registry.files, [](const PlatFile* h) { return h->live; });
    // A thread counts until it is joined, even when its procedure has already returned.
    live.threads = count(registry.threads, [](const PlatThread* h) { return !h->joined; });
    live.segments = count(registry.segments, [](const PlatSegment* h) { return h->live; });
    live.sockets = static_cast<int>(state.openSockets.size());
    return live;
}

void StubPushMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Lock lock(stubMutex);
    state.events.push_back(StubEvent{StubEvent::Message, PlatMsg{window, message, wParam, lParam}});
}

void StubPushClose(PlatWindow* window) {
    Lock lock(stubMutex);
    state.events.push_back(StubEvent{StubEvent::Close, PlatMsg{window, WM_NULL, 0, 0}});
}

void StubPushSignal() {
    Lock lock(stubMutex);
    state.events.push_back(StubEvent{StubEvent::Signal, PlatMsg{}});
}

void StubPushReceive(std::vector<uint8_t> bytes) {
    Lock lock(stubMutex);
    state.receives.push_back(StubReceive{StubReceive::Data, std::move(bytes)});
}

void StubPushReceive(StubReceive::Kind kind) {
    Lock lock(stubMutex);
    state.receives.push_back(StubReceive{kind, {}});
}

void StubPushAccept(StubAccept accept) {
    {
        Lock lock(stubMutex);
        state.accepts.push_back(accept);
    }
    // The answer is queued before the wake, so a waiting PlatAccept finds it without sleeping out
    // its slice.
    socketChanged.notify_all();
}

void StubPushConnect(bool connected) {
    {
        Lock lock(stubMutex);
        state.connects.push_back(connected);
    }
    socketChanged.notify_all();
}

PlatWindow* StubWindow(int id) {
    Lock lock(stubMutex);
    // Records stay after a window is destroyed, so the handle of a destroyed window is found too,
    // until the next reset.
    for (const StubWindowRecord& record : state.windows) {
        if (record.id == id) return record.handle;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Windows and the message queue.

bool PlatRegisterWindowClass(const char* className, PlatWindowProc proc) {
    Lock lock(stubMutex);
    // Enter stands first because || stops at the first true: the call must be counted even when
    // its arguments are bad. The chains in the operations below keep the same order. A name
    // already registered is refused.
    bool failed = Enter("RegisterWindowClass") || !className || !proc ||
                  state.windowClasses.count(className);
    if (!failed) state.windowClasses[className] = proc;
    Log("RegisterWindowClass", Text(className), failed);
    return !failed;
}

bool PlatUnregisterWindowClass(const char* className) {
    Lock lock(stubMutex);
    // erase comes last, so a scripted failure leaves the class registered. It answers how many
    // entries it removed, which is 0 for an unknown name.
    bool failed = Enter("UnregisterWindowClass") || !className ||
                  state.windowClasses.erase(className) != 1;
    Log("UnregisterWindowClass", Text(className), failed);
    return !failed;
}

PlatWindow* PlatCreateWindow(const PlatWindowDesc& desc) {
    Lock lock(stubMutex);
    const std::string args = Format("%dx%d %s at %d,%d", desc.width, desc.height,
                                    desc.windowed ? "windowed" : "fullscreen", desc.x, desc.y);
    // A null class name is sent the way of an unknown one, because find would have to build a
    // string from it.
    auto cls = desc.className ? state.windowClasses.find(desc.className) : state.windowClasses.end();
    if (Enter("CreateWindow") || cls == state.windowClasses.end() || desc.width <= 0 ||
        desc.height <= 0) {
        Log("CreateWindow", args, true);
        return nullptr;
    }
    // The procedure is copied out of the class, so unregistering the class later leaves this
    // window working. The number is taken only here, so a failed creation uses none up.
    PlatWindow* window = new PlatWindow{registry.epoch, registry.nextWindowId++, cls->second, true,
                                        desc.windowed, desc.width, desc.height, nullptr};
    registry.windows.push_back(window);
    StubWindowRecord record;
    record.handle = window;
    record.id = window->id;
    record.className = desc.className;
    record.title = desc.title ? desc.title : "";
    record.windowed = desc.windowed;
    record.x = desc.x;
    record.y = desc.y;
    record.width = desc.width;
    record.height = desc.height;
    state.windows.push_back(record);
    if (!desc.windowed) state.cursorShown = false;
    Log("CreateWindow", args + " -> " + WindowName(window));
    return window;
}

bool PlatDestroyWindow(PlatWindow* window) {
    Lock lock(stubMutex);
    bool failed = Enter("DestroyWindow") || !Current(window) || !window->live;
    if (!failed) {
        // The procedure is not called from here; WM_DESTROY comes from CloseWindow.
        DestroyLiveWindow(window);
        if (!window->windowed) state.cursorShown = true;
    }
    Log("DestroyWindow", WindowName(window), failed);
    return !failed;
}

void PlatShowCursor(bool show) {
    Lock lock(stubMutex);
    Enter("ShowCursor");
    state.cursorShown = show;
    Log("ShowCursor", show ? "on" : "off");
}

// Each turn looks for a posted quit first, so it overtakes waiting events, and then takes one
// event. Closes and signals are acted on here and are not returned as messages. The loop goes on
// after them, so a quit the window procedure posts during a close comes out of this same call as
// WM_QUIT.
bool PlatPeekMessage(PlatMsg* msg) {
    Lock lock(stubMutex);
    Enter("PeekMessage");
    if (!msg) return false;
    for (;;) {
        if (state.quitPending) {
            state.quitPending = false;
            *msg = PlatMsg{nullptr, WM_QUIT, static_cast<uintptr_t>(state.quitCode), 0};
            Log("PeekMessage", MessageText(*msg));
            state.mayWait = false;
            return true;
        }
        if (state.events.empty()) {
            *msg = PlatMsg{nullptr, WM_NULL, 0, 0};
            // The first empty peek only arms mayWait and logs "none". A second one in a row counts
            // as a wait and logs "none, waits". A message found, PlatFrameDue or PlatPresent in
            // between disarms it.
            if (state.mayWait) ++state.idleWaits;
            Log("PeekMessage", state.mayWait ? "none, waits" : "none");
            state.mayWait = true;
            return false;
        }
        // Copied and removed before it is acted on, because CloseWindow lets the lock go and the
        // queue may grow or be wiped meanwhile.
        StubEvent event = state.events.front();
        state.events.pop_front();
        switch (event.kind) {
            case StubEvent::Message:
                // Events of a window that is gone are dropped, as the real
                // queue drops those of windows it no longer knows.
                if (event.msg.window && (!Current(event.msg.window) || !event.msg.window->live)) {
                    continue;
                }
                *msg = event.msg;
                Log("PeekMessage", MessageText(*msg));
                state.mayWait = false;
                return true;
            case StubEvent::Close:
                CloseWindow(lock, event.msg.window);
                continue;
            case StubEvent::Signal:
                // With no window to close, a signal turns into a quit with code 0. PostQuit only
                // marks it, and the next turn of the loop returns it.
                if (!FirstLiveWindow()) {
                    PostQuit(0);
                    continue;
                }
                while (PlatWindow* window = FirstLiveWindow()) CloseWindow(lock, window);
                continue;
        }
    }
}

void PlatTranslateMessage(const PlatMsg* msg) {
    Lock lock(stubMutex);
    Enter("TranslateMessage");
    Log("TranslateMessage", msg ? MessageText(*msg) : "null");
}

intptr_t PlatDispatchMessage(const PlatMsg* msg) {
    Lock lock(stubMutex);
    Enter("DispatchMessage");
    Log("DispatchMessage", msg ? MessageText(*msg) : "null");
    // A message without a window ends here with 0, as Current refuses null.
    if (!msg || !Current(msg->window) || !msg->window->live || !msg->window->proc) return 0;
    PlatWindowProc proc = msg->window->proc;
    const PlatMsg copy = *msg;
    // The procedure may call back into the platform, and those operations take this lock
    // themselves.
    lock.unlock();
    return proc(copy.window, copy.message, copy.wParam, copy.lParam);
}

intptr_t PlatDefWindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t) {
    Lock lock(stubMutex);
    Enter("DefWindowProc");
    Log("DefWindowProc", MessageText(PlatMsg{window, message, wParam, 0}));
    return 0;
}

void PlatPostQuitMessage(int exitCode) {
    Lock lock(stubMutex);
    Enter("PostQuitMessage");
    PostQuit(exitCode);
}

void PlatFrameDue() {
    Lock lock(stubMutex);
    Enter("FrameDue");
    Log("FrameDue");
    state.mayWait = false;
}

// ---------------------------------------------------------------------------
// Message boxes: answered at once.

int PlatMessageBox(PlatWindow* owner, const char* text, const char* caption, uint32_t style) {
    Lock lock(stubMutex);
    Enter("MessageBox");
    StubMessageBox box;
    // Windows are numbered from 1, so 0 tells that the box had no owner of this epoch. A destroyed
    // owner still gives its number.
    box.ownerId = Current(owner) ? owner->id : 0;
    box.text = text ? text : "";
    box.caption = caption ? caption : "Error";
    box.style = style;
    state.messageBoxes.push_back(box);
    // The stored box keeps its line breaks; only the log line loses them.
    Log("MessageBox", OneLine(box.caption) + ": " + OneLine(box.text));
    return state.messageBoxResult;
}

void PlatTrace(const char* caption, const char* text) {
    Lock lock(stubMutex);
    Enter("Trace");
    Log("Trace", OneLine(caption ? caption : "") + ": " + OneLine(text ? text : ""));
}

// ---------------------------------------------------------------------------
// The counter.

bool PlatQueryPerformanceFrequency(int64_t* frequency) {
    Lock lock(stubMutex);
    // The frequency can be made to fail by name, by frequencyFails or by a value that is not
    // positive, so on success the answer is above zero and can be divided by.
    bool failed = Enter("QueryPerformanceFrequency") || !frequency || state.frequencyFails ||
                  state.frequency <= 0;
    if (!failed) *frequency = state.frequency;
    Log("QueryPerformanceFrequency", failed ? "" : Format("%lld", static_cast<long long>(state.frequency)),
        failed);
    return !failed;
}

bool PlatQueryPerformanceCounter(int64_t* count) {
    Lock lock(stubMutex);
    bool failed = Enter("QueryPerformanceCounter") || !count;
    if (!failed) {
        *count = state.count;
        // Time moves only when it is asked for: with count at 100 and countStep at 10, three calls
        // answer 100, 110 and 120. A failed call does not advance it.
        state.count += state.countStep;
    }
    Log("QueryPerformanceCounter", failed ? "" : Format("%lld", static_cast<long long>(*count)),
        failed);
    return !failed;
}

// ---------------------------------------------------------------------------
// Files: the real working directory.

PlatFile* PlatOpenFileRead(const char* path) {
    Lock lock(stubMutex);
    bool failed = Enter("OpenFileRead") || !path || !*path || PathFails(path);
    // Listed whether or not the file can be opened, so a test can also see what the game looked
    // for in vain.
    if (path) state.filesRead.push_back(path);
    std::FILE* stream = nullptr;
    if (!failed) {
        const std::string mapped = MapPath(path);
        // The check turns folders away, because on some systems fopen can open one for reading.
        if (IsRegularFile(mapped)) stream = std::fopen(mapped.c_str(), "rb");
        failed = !stream;
    }
    Log("OpenFileRead", Text(path), failed);
    if (failed) return nullptr;
    // The two empty names mark a plain file; PlatCommitReplacement refuses it by them.
    PlatFile* file = new PlatFile{registry.epoch, true, stream, {}, {}};
    registry.files.push_back(file);
    return file;
}

bool PlatGetFileSize(PlatFile* file, uint64_t* size) {
    Lock lock(stubMutex);
    bool failed = Enter("GetFileSize") || !Usable(file, "GetFileSize", "file") || !size;
    if (!failed) {
        long at = std::ftell(file->stream);
        // Measures by going to the end and back. A failed ftell or seek skips the remaining steps,
        // and *size is written only once a valid end is known.
        failed = at < 0 || std::fseek(file->stream, 0, SEEK_END) != 0;
        long end = failed ? -1 : std::ftell(file->stream);
        if (!failed) std::fseek(file->stream, at, SEEK_SET);
        failed = failed || end < 0;
        if (!failed) *size = static_cast<uint64_t>(end);
    }
    // *size is read only after success, since on failure the pointer may be null or its target
    // unset.
    Log("GetFileSize", failed ? "" : Format("%llu", static_cast<unsigned long long>(*size)), failed);
    return !failed;
}

bool PlatReadFile(PlatFile* file, void* buffer, size_t size, size_t* got) {
    Lock lock(stubMutex);
    // Set before the checks, so a caller who ignores the failure still finds 0 bytes.
    if (got) *got = 0;
    bool failed = Enter("ReadFile") || !Usable(file, "ReadFile", "file") || (!buffer && size > 0);
    size_t n = 0;
    if (!failed && size > 0) {
        n = std::fread(buffer, 1, size, file->stream);
        // Fewer bytes than asked for is normal at the end of a file; only a stream error makes the
        // read fail. At the very end the answer is true with 0 bytes.
        failed = n < size && std::ferror(file->stream);
    }
    if (!failed && got) *got = n;
    Log("ReadFile", Format("%zu -> %zu", size, failed ? 0 : n), failed);
    return !failed;
}

// A replacement is a plain new file beside the one named and a rename; the
// rules of links and read-only files are the real backend's.
PlatFile* PlatCreateReplacement(const char* path) {
    Lock lock(stubMutex);
    bool failed = Enter("CreateReplacement") || !path || !*path || PathFails(path);
    // Notes the name the game gave, not the temporary that is really opened.
    if (path) state.filesWritten.push_back(path);
    std::FILE* stream = nullptr;
    const std::string target = path ? MapPath(path) : std::string();
    // "save.dat" is written as "save.dat.new", so the old file stays whole until the commit. Being
    // in the same folder keeps the rename on one file system.
    const std::string temporary = target + ".new";
    if (!failed) {
        // Mode "wb" empties a temporary left behind by an earlier run.
        stream = std::fopen(temporary.c_str(), "wb");
        failed = !stream;
    }
    Log("CreateReplacement", Text(path), failed);
    if (failed) return nullptr;
    PlatFile* file = new PlatFile{registry.epoch, true, stream, temporary, target};
    registry.files.push_back(file);
    return file;
}

bool PlatWriteFile(PlatFile* file, const void* data, size_t size) {
    Lock lock(stubMutex);
    bool failed = Enter("WriteFile") || !Usable(file, "WriteFile", "file") || (!data && size > 0);
    // An empty write leaves the stream alone, so its null data pointer does not reach fwrite.
    if (!failed && size > 0) failed = std::fwrite(data, 1, size, file->stream) != size;
    Log("WriteFile", Format("%zu", size), failed);
    return !failed;
}

namespace {

// Closes a live file of this epoch; false when the close failed. Lock held.
bool CloseStream(PlatFile* file) {
    const bool ok = std::fclose(file->stream) == 0;
    // fclose ends the stream even when it reports an error, so the pointer is dropped either way.
    // With live false as well, neither a reset nor a second close touches it again.
    file->stream = nullptr;
    file->live = false;
    return ok;
}

void RemoveTemporary(const PlatFile* file) {
    std::error_code error;
    if (!file->temporary.empty()) std::filesystem::remove(file->temporary, error);
}

}  // namespace

bool PlatCloseFile(PlatFile* file) {
    Lock lock(stubMutex);
    bool scripted = Enter("CloseFile");
    bool failed = scripted || !Usable(file, "CloseFile", "file");
    if (Current(file) && file->live) {
        // Closed even when the close is scripted to fail, as a real failed
        // close still frees the descriptor.
        failed = !CloseStream(file) || failed;
        // Closing without a commit throws the new file away and leaves the target as it was. A
        // plain file has no temporary, so for it this does nothing.
        RemoveTemporary(file);
    }
    Log("CloseFile", "", failed);
    return !failed;
}

bool PlatCommitReplacement(PlatFile* file) {
    Lock lock(stubMutex);
    bool failed = Enter("CommitReplacement") || !Usable(file, "CommitReplacement", "file");
    if (Current(file) && file->live) {
        // failed stands last so that the flush still runs when the commit was scripted to fail. A
        // plain file stops at the first test and goes on to be closed.
        failed = file->temporary.empty() || std::fflush(file->stream) != 0 || failed;
        // Closed before the rename, since some systems do not rename an open file. The close
        // result is evaluated first, so an earlier failure cannot skip it.
        failed = !CloseStream(file) || failed;
        if (!failed) {
            std::error_code error;
            // Reached only when flush and close both succeeded; data that could not be written out
            // then leaves the old target in place.
            std::filesystem::rename(file->temporary, file->target, error);
            failed = static_cast<bool>(error);
        }
        // After a failure at any step above, the handle is closed and the temporary removed, so
        // the caller has nothing left to close.
        if (failed) RemoveTemporary(file);
    }
    Log("CommitReplacement", file && Current(file) ? file->target : "", failed);
    return !failed;
}

bool PlatResolvePath(const char* path, char* out, size_t outSize) {
    Lock lock(stubMutex);
    bool failed = Enter("ResolvePath") || !path || !out || outSize == 0;
    if (!failed) {
        const std::string mapped = MapPath(path);
        // Room for the terminator is counted: "a/b" has 3 characters and needs an outSize of at
        // least 4.
        failed = mapped.size() + 1 > outSize;
        if (failed) {
            // Emptied rather than cut short, so a caller cannot mistake part of a path for the
            // whole.
            out[0] = '\0';
        } else {
            std::memcpy(out, mapped.c_str(), mapped.size() + 1);
        }
    }
    Log("ResolvePath", Text(path), failed);
    return !failed;
}

// ---------------------------------------------------------------------------
// Threads: real ones.

PlatThread* PlatCreateThread(PlatThreadProc proc, void* arg) {
    Lock lock(stubMutex);
    bool failed = Enter("CreateThread") || !proc;
    PlatThread* thread = nullptr;
    if (!failed) {
        thread = new PlatThread{registry.epoch, false, std::thread()};
        try {
            // Started with the lock held: the new thread stops at its first platform call until
            // this one has registered the handle and logged CreateThread.
            thread->thread = std::thread(proc, arg);
        } catch (const std::system_error&) {
            // The handle is not in the registry yet and nobody else has seen it, so here it can
            // really be deleted.
            delete thread;
            thread = nullptr;
            failed = true;
        }
    }
    if (thread) registry.threads.push_back(thread);
    Log("CreateThread", "", failed);
    return thread;
}

void PlatJoinThread(PlatThread* thread) {
    Lock lock(stubMutex);
    Enter("JoinThread");
    Log("JoinThread");
    if (!thread) return;
    // The epoch is not tested, so a thread started before a reset can still be joined.
    if (thread->joined) {
        Misuse("JoinThread with a joined thread");
        return;
    }
    // Marked while the lock is held, so of two threads joining at the same moment one goes on and
    // the other is noted as misuse.
    thread->joined = true;
    // The thread being waited for may need this lock to finish, so joining with it held would
    // deadlock.
    lock.unlock();
    if (thread->thread.joinable()) {
        // A thread cannot wait for its own end; std::thread answers such a join with an exception.
        // It is detached instead and runs out by itself.
        if (thread->thread.get_id() == std::this_thread::get_id()) {
            thread->thread.detach();
        } else {
            thread->thread.join();
        }
    }
}

void PlatSleep(uint32_t milliseconds) {
    {
        Lock lock(stubMutex);
        Enter("Sleep");
        Log("Sleep", Format("%u", milliseconds));
    }
    // A real sleep, taken after the lock is released so that other threads can go on calling the
    // platform.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---------------------------------------------------------------------------
// Display modes.

uint32_t PlatGetDisplayModeCount() {
    Lock lock(stubMutex);
    bool failed = Enter("GetDisplayModeCount");
    // A scripted failure answers 0, the same as an empty list; only the log tells them apart.
    uint32_t count = failed ? 0 : static_cast<uint32_t>(state.displayModes.size());
    Log("GetDisplayModeCount", Format("-> %u", count), failed);
    return count;
}

bool PlatEnumDisplayMode(uint32_t index, PlatDisplayMode* mode) {
    Lock lock(stubMutex);
    bool failed = Enter("EnumDisplayMode") || !mode || index >= state.displayModes.size();
    if (!failed) *mode = state.displayModes[index];
    Log("EnumDisplayMode", Format("%u", index), failed);
    return !failed;
}

bool PlatGetDesktopDisplayMode(PlatDisplayMode* mode) {
    Lock lock(stubMutex);
    bool failed = Enter("GetDesktopDisplayMode") || !mode;
    if (!failed) *mode = state.desktopMode;
    Log("GetDesktopDisplayMode", "", failed);
    return !failed;
}

// ---------------------------------------------------------------------------
// The device.

PlatDevice* PlatCreateDevice(PlatWindow* window, const PlatPresentParams& params,
                             uint32_t createFlags) {
    Lock lock(stubMutex);
    // With both flags given, hardware is named. The word goes into the log; the flags themselves
    // are kept in the record.
    const char* kind = (createFlags & PLAT_CREATE_HARDWARE)   ? "hardware"
                       : (createFlags & PLAT_CREATE_SOFTWARE) ? "software"
                                                              : "none";
    std::string args = "on " + WindowName(window) + " " +
                       (params.windowed ? std::string("windowed")
                                        : Format("%ux%u@%u", params.width, params.height,
                                                 params.refreshRate)) +
                       " " + kind;
    // Needs a live window, one of the two flags and, for fullscreen, both sides of the mode. A
    // windowed device may leave its size at 0, since the window supplies it.
    bool failed = Enter("CreateDevice") || !Current(window) || !window->live ||
                  !(createFlags & (PLAT_CREATE_HARDWARE | PLAT_CREATE_SOFTWARE)) ||
                  (!params.windowed && (params.width == 0 || params.height == 0));
    if (failed) {
        Log("CreateDevice", args, true);
        return nullptr;
    }
    // One device per window: a new one takes the place of the one before.
    if (window->device) window->device->window = nullptr;
    PlatDevice* device = new PlatDevice{registry.epoch, registry.nextDeviceId++, true, window, params,
                                        false, 0, 0, 0, 0, nullptr, nullptr};
    registry.devices.push_back(device);
    // The window knows only its newest device. An older one has just lost its window, so it stays
    // live but reads as lost and draws nothing.
    window->device = device;
    StubDeviceRecord record;
    record.handle = device;
    record.id = device->id;
    record.windowId = window->id;
    record.params = params;
    record.createFlags = createFlags;
    state.devices.push_back(record);
    Log("CreateDevice", args + Format(" -> #%d", device->id));
    return device;
}

void PlatReleaseDevice(PlatDevice* device) {
    Lock lock(stubMutex);
    Enter("ReleaseDevice");
    Log("ReleaseDevice", device ? Format("#%d", device->id) : "null");
    // Logged before the check, so a release that is refused still leaves its line. A released
    // device of this epoch is misuse; null and stale ones are ignored.
    if (!Usable(device, "ReleaseDevice", "device")) return;
    device->live = false;
    if (device->window && device->window->device == device) device->window->device = nullptr;
    device->window = nullptr;
    if (StubDeviceRecord* record = DeviceRecord(device)) record->released = true;
}

PlatResult PlatTestCooperativeLevel(PlatDevice* device) {
    Lock lock(stubMutex);
    Enter("TestCooperativeLevel");
    PlatResult result = PLAT_DEVICE_LOST;
    // A device that is released or has lost its window answers PLAT_DEVICE_LOST and uses up none
    // of the queued levels.
    if (Usable(device, "TestCooperativeLevel", "device") && device->window) {
        result = state.cooperativeLevel;
        // Queued levels are served one to a call, ahead of the steady one: with two queued, the
        // third call is back at state.cooperativeLevel.
        if (!state.cooperativeLevels.empty()) {
            result = state.cooperativeLevels.front();
            state.cooperativeLevels.pop_front();
        }
    }
    Log("TestCooperativeLevel", Format("-> 0x%08x", static_cast<uint32_t>(result)));
    return result;
}

void PlatSetRenderState(PlatDevice* device, PlatRenderState renderState, uint32_t value) {
    Lock lock(stubMutex);
    Enter("SetRenderState");
    const char* name = "?";
    switch (renderState) {
        case PLAT_RS_CULLMODE: name = "CULLMODE"; break;
        case PLAT_RS_LIGHTING: name = "LIGHTING"; break;
        case PLAT_RS_ALPHATESTENABLE: name = "ALPHATESTENABLE"; break;
        case PLAT_RS_ALPHAREF: name = "ALPHAREF"; break;
        case PLAT_RS_ALPHAFUNC: name = "ALPHAFUNC"; break;
    }
    Log("SetRenderState", Format("%s %u", name, value));
    if (!Usable(device, "SetRenderState", "device")) return;
    // Of the states named above, these two are kept, because a recorded draw carries them; the
    // rest show in the log alone.
    if (renderState == PLAT_RS_ALPHATESTENABLE) device->alphaTest = value != 0;
    // A value of 300 is stored as 255.
    if (renderState == PLAT_RS_ALPHAREF) device->alphaRef = value > 255 ? 255 : value;
}

void PlatClear(PlatDevice* device, uint32_t argb) {
    Lock lock(stubMutex);
    Enter("Clear");
    Log("Clear", Format("%08x", argb));
    // Refused clears appear in the log but not in state.clears.
    if (Usable(device, "Clear", "device")) state.clears.push_back(argb);
}

void PlatBeginScene(PlatDevice* device) {
    Lock lock(stubMutex);
    Enter("BeginScene");
    Log("BeginScene");
    // Called for its side effect: a released device is noted as misuse, and the answer has no
    // further use.
    Usable(device, "BeginScene", "device");
}

void PlatEndScene(PlatDevice* device) {
    Lock lock(stubMutex);
    Enter("EndScene");
    Log("EndScene");
    Usable(device, "EndScene", "device");
}

void PlatPresent(PlatDevice* device) {
    Lock lock(stubMutex);
    Enter("Present");
    Log("Present");
    if (device) state.mayWait = false;  // as the real queue hears of any present
    if (Usable(device, "Present", "device")) ++state.presents;
}

void PlatGetBackBufferSize(PlatDevice* device, int* width, int* height) {
    Lock lock(stubMutex);
    Enter("GetBackBufferSize");
    int w = 0, h = 0;
    if (Usable(device, "GetBackBufferSize", "device") && device->window) {
        // A windowed device answers its window's size, a fullscreen one the size it was created
        // with. Without a usable device or its window, both sides stay 0.
        if (device->params.windowed) {
            w = device->window->width;
            h = device->window->height;
        } else {
            w = static_cast<int>(device->params.width);
            h = static_cast<int>(device->params.height);
        }
    }
    // Either pointer may be null when the caller wants one side only.
    if (width) *width = w;
    if (height) *height = h;
    Log("GetBackBufferSize", Format("-> %dx%d", w, h));
}

bool PlatReadBackBuffer(PlatDevice* device, uint32_t* pixels, int width, int height) {
    Lock lock(stubMutex);
    Enter("ReadBackBuffer");
    Usable(device, "ReadBackBuffer", "device");
    (void)pixels;
    Log("ReadBackBuffer", Format("%dx%d", width, height), true);
    return false;  // nothing is drawn, so there is nothing to read
}

// ---------------------------------------------------------------------------
// Vertex buffers.

PlatVertexBuffer* PlatCreateVertexBuffer(PlatDevice* device, uint32_t bytes) {
    Lock lock(stubMutex);
    // Usable runs before the size test, so a released device is noted as misuse even when bytes is
    // 0.
    bool failed = Enter("CreateVertexBuffer") || !Usable(device, "CreateVertexBuffer", "device") ||
                  bytes == 0;
    PlatVertexBuffer* buffer = nullptr;
    if (!failed) {
        // Filled with zeros, so a draw before the first write copies known values.
        buffer = new PlatVertexBuffer{registry.epoch, registry.nextVertexBufferId++, true,
                                      std::vector<uint8_t>(bytes, 0)};
        registry.vertexBuffers.push_back(buffer);
    }
    Log("CreateVertexBuffer", Format("%u", bytes) + (buffer ? Format(" -> #%d", buffer->id) : ""),
        failed);
    return buffer;
}

void* PlatLockVertexBuffer(PlatVertexBuffer* buffer) {
    Lock lock(stubMutex);
    bool failed = Enter("LockVertexBuffer") || !Usable(buffer, "LockVertexBuffer", "vertex buffer");
    Log("LockVertexBuffer", buffer ? Format("#%d", buffer->id) : "null", failed);
    // The caller writes straight into the buffer's own bytes, so nothing needs copying at unlock.
    // The pointer holds until the buffer is released.
    return failed ? nullptr : buffer->bytes.data();
}

void PlatUnlockVertexBuffer(PlatVertexBuffer* buffer) {
    Lock lock(stubMutex);
    Enter("UnlockVertexBuffer");
    Log("UnlockVertexBuffer", buffer ? Format("#%d", buffer->id) : "null");
    Usable(buffer, "UnlockVertexBuffer", "vertex buffer");
}

void PlatReleaseVertexBuffer(PlatVertexBuffer* buffer) {
    Lock lock(stubMutex);
    Enter("ReleaseVertexBuffer");
    Log("ReleaseVertexBuffer", buffer ? Format("#%d", buffer->id) : "null");
    if (!Usable(buffer, "ReleaseVertexBuffer", "vertex buffer")) return;
    buffer->live = false;
    // Swapping with an empty vector gives the memory back now; clear() would keep it reserved for
    // as long as the handle, which is not freed.
    std::vector<uint8_t>().swap(buffer->bytes);
}

// ---------------------------------------------------------------------------
// Drawing.

void PlatSetViewTranslation(PlatDevice* device, float x, float y, float z) {
    Lock lock(stubMutex);
    Enter("SetViewTranslation");
    Log("SetViewTranslation", Format("%g,%g,%g", x, y, z));
    if (!Usable(device, "SetViewTranslation", "device")) return;
    // Stays on the device until set again, and each recorded draw copies the values of that
    // moment.
    device->viewX = x;
    device->viewY = y;
    device->viewZ = z;
}

void PlatSetTexture(PlatDevice* device, PlatTexture* texture) {
    Lock lock(stubMutex);
    Enter("SetTexture");
    Log("SetTexture", TextureName(texture));
    // Tested separately from the device because null is allowed here and unsets the texture. A
    // released texture is noted but still set; the draw then refuses it.
    if (texture && Current(texture) && !texture->live) Misuse("SetTexture with a released texture");
    if (Usable(device, "SetTexture", "device")) device->texture = texture;
}

void PlatSetStreamSource(PlatDevice* device, PlatVertexBuffer* buffer) {
    Lock lock(stubMutex);
    Enter("SetStreamSource");
    Log("SetStreamSource", buffer ? Format("#%d", buffer->id) : "null");
    // The same pattern as in PlatSetTexture: noted now, refused when drawn.
    if (buffer && Current(buffer) && !buffer->live) {
        Misuse("SetStreamSource with a released vertex buffer");
    }
    if (Usable(device, "SetStreamSource", "device")) device->stream = buffer;
}

void PlatDrawQuadStrip(PlatDevice* device) {
    Lock lock(stubMutex);
    Enter("DrawQuadStrip");
    if (!Usable(device, "DrawQuadStrip", "device")) {
        Log("DrawQuadStrip", "nothing");
        return;
    }
    PlatTexture* texture = device->texture;
    PlatVertexBuffer* stream = device->stream;
    // The order matters for the misuse list: without a window neither resource is looked at, and a
    // released texture hides a released buffer. An unset one draws nothing and is no misuse. The
    // buffer must hold four whole vertices.
    bool drawn = device->window && Usable(texture, "DrawQuadStrip", "texture") &&
                 Usable(stream, "DrawQuadStrip", "vertex buffer") &&
                 stream->bytes.size() >= 4 * sizeof(PlatVertex);
    if (!drawn) {
        Log("DrawQuadStrip", TextureName(texture) + " nothing");
        return;
    }
    StubDraw draw;
    draw.deviceId = device->id;
    draw.texture = texture->name;
    draw.vertexBuffer = stream->id;
    // Copied, so later writes to the same buffer do not change a draw already recorded.
    std::memcpy(draw.vertices.data(), stream->bytes.data(), 4 * sizeof(PlatVertex));
    draw.viewX = device->viewX;
    draw.viewY = device->viewY;
    draw.viewZ = device->viewZ;
    draw.alphaTest = device->alphaTest;
    draw.alphaRef = device->alphaRef;
    state.draws.push_back(draw);
    Log("DrawQuadStrip", Format("%s view %g,%g alpha %s", texture->name.c_str(), device->viewX,
                                device->viewY, device->alphaTest ? "on" : "off"));
}

// ---------------------------------------------------------------------------
// Textures: a file that exists "decodes".

PlatTexture* PlatCreateTextureFromFile(const char* path) {
    Lock lock(stubMutex);
    bool failed = Enter("CreateTextureFromFile", "CreateTexture") || !path || !*path ||
                  PathFails(path) || !IsRegularFile(MapPath(path));
    // Looked up by the path as the game wrote it. A file without an entry still loads, with its
    // size unknown.
    auto size = failed ? state.textureSizes.end() : state.textureSizes.find(path);
    const bool known = size != state.textureSizes.end();
    // The limit itself is allowed: with largestTextureSide at 256, a side of 256 loads and one of
    // 257 fails. A file of unknown size cannot fail here.
    failed = failed || (known && (size->second.width > state.largestTextureSide ||
                                  size->second.height > state.largestTextureSide));
    PlatTexture* texture = nullptr;
    if (!failed) {
        texture = new PlatTexture{registry.epoch, true, path, known, known ? size->second.width : 0,
                                  known ? size->second.height : 0};
        registry.textures.push_back(texture);
        state.texturesLoaded.push_back(path);
    }
    Log("CreateTextureFromFile", Text(path), failed);
    return texture;
}

PlatTexture* PlatCreateTextureFromPixels(const uint32_t* pixels, int width, int height) {
    Lock lock(stubMutex);
    bool failed = Enter("CreateTextureFromPixels", "CreateTexture") || !pixels || width <= 0 ||
                  height <= 0;
    PlatTexture* texture = nullptr;
    if (!failed) {
        // There is no path, so a made-up name such as "pixels 32x16" identifies the texture in the
        // log and in recorded draws.
        texture = new PlatTexture{registry.epoch, true, Format("pixels %dx%d", width, height), true,
                                  width, height};
        registry.textures.push_back(texture);
    }
    Log("CreateTextureFromPixels", Format("%dx%d", width, height), failed);
    return texture;
}

int PlatLargestTextureSide() {
    Lock lock(stubMutex);
    Enter("LargestTextureSide");
    return state.largestTextureSide;
}

bool PlatReadPictureSize(const char* path, int* width, int* height) {
    Lock lock(stubMutex);
    bool failed = Enter("ReadPictureSize") || !path || !*path || PathFails(path) ||
                  !IsRegularFile(MapPath(path));
    if (!failed) {
        auto size = state.textureSizes.find(path);
        // A file whose size the test did not give counts as 64x64 here, while PlatGetTextureSize
        // fails for a texture loaded from it.
        const StubSize sides = size != state.textureSizes.end() ? size->second : StubSize{64, 64};
        if (width) *width = sides.width;
        if (height) *height = sides.height;
    }
    Log("ReadPictureSize", Text(path), failed);
    return !failed;
}

bool PlatReadPictureSizeMemory(const uint8_t*, size_t size, uint64_t, int*, int*) {
    Lock lock(stubMutex);
    Enter("ReadPictureSizeMemory");
    Log("ReadPictureSizeMemory", Format("%zu", size), true);
    return false;  // no decoder here
}

bool PlatGetTextureSize(PlatTexture* texture, int* width, int* height) {
    Lock lock(stubMutex);
    // A texture loaded from a file without a given size fails here too, and leaves both outputs
    // untouched.
    bool failed = Enter("GetTextureSize") || !Usable(texture, "GetTextureSize", "texture") ||
                  !texture->sizeKnown;
    if (!failed) {
        if (width) *width = texture->width;
        if (height) *height = texture->height;
    }
    Log("GetTextureSize", TextureName(texture), failed);
    return !failed;
}

void PlatReleaseTexture(PlatTexture* texture) {
    Lock lock(stubMutex);
    Enter("ReleaseTexture");
    Log("ReleaseTexture", TextureName(texture));
    // A device may still point at the texture; its draws see live as false and are noted as
    // misuse.
    if (Usable(texture, "ReleaseTexture", "texture")) texture->live = false;
}

bool PlatDecodeImageFile(const char* path, PlatImage* image) {
    Lock lock(stubMutex);
    Enter("DecodeImageFile");
    // Cleared although the call fails, so the caller is not left with old contents.
    if (image) *image = PlatImage{};
    Log("DecodeImageFile", Text(path), true);
    return false;  // no decoder here
}

bool PlatDecodeImageMemory(const uint8_t*, size_t size, PlatImage* image) {
    Lock lock(stubMutex);
    Enter("DecodeImageMemory");
    if (image) *image = PlatImage{};
    Log("DecodeImageMemory", Format("%zu", size), true);
    return false;
}

void PlatFreeImage(PlatImage* image) {
    Lock lock(stubMutex);
    Enter("FreeImage");
    Log("FreeImage");
    if (!image) return;
    // The pixels must come from new[]. The image is reset afterwards, so the freed pointer does
    // not stay behind in it.
    delete[] image->pixels;
    *image = PlatImage{};
}

// ---------------------------------------------------------------------------
// Fonts.

bool PlatAddFontResource(const char* path) {
    Lock lock(stubMutex);
    bool failed = Enter("AddFontResource") || !path || PathFails(path) ||
                  !IsRegularFile(MapPath(path));
    // Adding a path twice lists it twice, and it then takes two removals to be rid of it.
    if (!failed) state.fontResources.push_back(path);
    Log("AddFontResource", Text(path), failed);
    return !failed;
}

bool PlatRemoveFontResource(const char* path) {
    Lock lock(stubMutex);
    bool failed = Enter("RemoveFontResource") || !path;
    if (!failed) {
        auto found = std::find(state.fontResources.rbegin(), state.fontResources.rend(), path);
        failed = found == state.fontResources.rend();
        // Removes the newest match. A reverse iterator's base() lies one past its element: in a,
        // b, a the match is the last a, and base() of the next step is index 2, that same element.
        if (!failed) state.fontResources.erase(std::next(found).base());
    }
    Log("RemoveFontResource", Text(path), failed);
    return !failed;
}

PlatFont* PlatCreateFont(PlatDevice* device, const PlatFontDesc& desc) {
    Lock lock(stubMutex);
    // Either sign is accepted and the handle keeps the size: -16 and 16 both become 16. Zero
    // fails.
    const int height = desc.height < 0 ? -desc.height : desc.height;
    const std::string face = desc.face ? desc.face : "";
    bool failed = Enter("CreateFont") || !Usable(device, "CreateFont", "device") || height == 0;
    PlatFont* font = nullptr;
    if (!failed) {
        font = new PlatFont{registry.epoch, true, face, height};
        registry.fonts.push_back(font);
        // The record keeps the height with the sign the game gave, unlike the handle.
        state.fonts.push_back(StubFontRecord{face, desc.height, desc.weight});
    }
    Log("CreateFont", Format("\"%s\" %d %d", face.c_str(), desc.height, desc.weight), failed);
    return font;
}

void PlatReleaseFont(PlatFont* font) {
    Lock lock(stubMutex);
    Enter("ReleaseFont");
    Log("ReleaseFont", font ? "\"" + font->face + "\"" : "null");
    if (Usable(font, "ReleaseFont", "font")) font->live = false;
}

void PlatFontBegin(PlatFont* font) {
    Lock lock(stubMutex);
    Enter("FontBegin");
    Log("FontBegin");
    Usable(font, "FontBegin", "font");
}

void PlatFontEnd(PlatFont* font) {
    Lock lock(stubMutex);
    Enter("FontEnd");
    Log("FontEnd");
    Usable(font, "FontEnd", "font");
}

int PlatDrawText(PlatFont* font, const char* text, const PlatRect& rect, uint32_t flags,
                 uint32_t argb) {
    Lock lock(stubMutex);
    Enter("DrawText");
    Log("DrawText", Format("\"%s\" %d,%d,%d,%d %u %08x", Text(text).c_str(), rect.left, rect.top,
                           rect.right, rect.bottom, flags, argb));
    // Logged before this check, so a null text appears as "(null)" in the log but not in
    // state.texts. The answer 0 means nothing was drawn.
    if (!Usable(font, "DrawText", "font") || !text) return 0;
    StubTextDraw draw;
    draw.font = font->face;
    draw.fontHeight = font->height;
    draw.text = text;
    draw.rect = rect;
    draw.flags = flags;
    draw.argb = argb;
    state.texts.push_back(draw);
    // The answer is one line's height, however long the text is and whatever rect and flags say.
    return font->height;
}

const char* PlatFontFamily(PlatFont* font) {
    Lock lock(stubMutex);
    Enter("FontFamily");
    Log("FontFamily");
    // The pointer stays good even after the font is released, since the handle is not freed. An
    // unusable font gives an empty string, not null.
    return Usable(font, "FontFamily", "font") ? font->face.c_str() : "";
}

// ---------------------------------------------------------------------------
// Input: the keys and the mouse the test set.

bool PlatInputStartup() {
    Lock lock(stubMutex);
    bool failed = Enter("InputStartup");
    Log("InputStartup", "", failed);
    return !failed;
}

PlatInputDevice* PlatCreateInputDevice(PlatInputKind kind) {
    Lock lock(stubMutex);
    bool failed = Enter("CreateInputDevice");
    PlatInputDevice* device = nullptr;
    if (!failed) {
        // Starts without a format and not acquired: PlatSetDataFormat and then PlatAcquire must
        // succeed before the state can be read.
        device = new PlatInputDevice{registry.epoch, kind, 0, false, false};
        registry.inputDevices.push_back(device);
    }
    Log("CreateInputDevice", kind == PlatInputKind::Keyboard ? "keyboard" : "mouse", failed);
    return device;
}

namespace {

const char* KindName(const PlatInputDevice* device) {
    if (!device) return "null";
    return device->kind == PlatInputKind::Keyboard ? "keyboard" : "mouse";
}

}  // namespace

PlatResult PlatSetDataFormat(PlatInputDevice* device, uint32_t stateBytes) {
    Lock lock(stubMutex);
    PlatResult result = PLAT_OK;
    if (Enter("SetDataFormat")) {
        result = FailResult("SetDataFormat");
    } else if (!Current(device)) {
        result = E_FAIL;
    } else {
        // The only size accepted for each kind. PlatGetDeviceState relies on it when it copies a
        // whole key table or mouse state into the caller's buffer.
        uint32_t expected =
            device->kind == PlatInputKind::Keyboard ? 256u : uint32_t(sizeof(PlatMouseState));
        if (stateBytes != expected) {
            result = E_FAIL;
        } else {
            device->stateBytes = stateBytes;
        }
    }
    Log("SetDataFormat", Format("%s %u", KindName(device), stateBytes), result != PLAT_OK);
    return result;
}

PlatResult PlatSetCooperativeLevel(PlatInputDevice* device, PlatWindow* window) {
    Lock lock(stubMutex);
    PlatResult result = PLAT_OK;
    if (Enter("SetCooperativeLevel")) {
        result = FailResult("SetCooperativeLevel");
    } else if (!Current(device) || !Current(window) || !window->live) {
        result = E_FAIL;
    } else {
        device->cooperative = true;
    }
    Log("SetCooperativeLevel", std::string(KindName(device)) + " " + WindowName(window),
        result != PLAT_OK);
    return result;
}

PlatResult PlatAcquire(PlatInputDevice* device) {
    Lock lock(stubMutex);
    PlatResult result = PLAT_OK;
    // A scripted failure is looked at first and answers the result the test chose, or E_FAIL
    // without one; the device is then left as it was.
    if (Enter("Acquire")) {
        result = FailResult("Acquire");
    } else if (!Current(device) || device->stateBytes == 0) {
        result = E_FAIL;
    } else {
        device->acquired = true;
    }
    Log("Acquire", KindName(device), result != PLAT_OK);
    return result;
}

PlatResult PlatGetDeviceState(PlatInputDevice* device, uint32_t size, void* out) {
    Lock lock(stubMutex);
    PlatResult result = PLAT_OK;
    std::string args = KindName(device);
    if (Enter("GetDeviceState")) {
        result = FailResult("GetDeviceState");
    } else if (!Current(device) || !out || device->stateBytes == 0 || size != device->stateBytes) {
        result = E_FAIL;
    } else if (!device->acquired) {
        result = DIERR_NOTACQUIRED;
    } else if (device->kind == PlatInputKind::Keyboard) {
        // A queued snapshot serves one read; after the last one, reads return to state.keys, which
        // reading does not change.
        std::array<uint8_t, 256> keys = state.keys;
        if (!state.keyReads.empty()) {
            keys = state.keyReads.front();
            state.keyReads.pop_front();
        }
        // The size check above makes out at least 256 bytes long.
        std::memcpy(out, keys.data(), keys.size());
        for (int code = 0; code < 256; ++code) {
            // The high bit marks a key as down. With keys 30 and 57 held, the line reads
            // "GetDeviceState keyboard 30 57".
            if (keys[code] & 0x80) args += Format(" %d", code);
        }
    } else {
        // Copied before the motion is cleared below. A queued state is used instead when there is
        // one, and state.mouse then keeps its motion for a later read.
        PlatMouseState mouse = state.mouse;
        if (!state.mouseReads.empty()) {
            mouse = state.mouseReads.front();
            state.mouseReads.pop_front();
        } else {
            state.mouse.lX = state.mouse.lY = state.mouse.lZ = 0;  // motion is since the last read
        }
        std::memcpy(out, &mouse, sizeof mouse);
        args += Format(" %d,%d,%d", mouse.lX, mouse.lY, mouse.lZ);
    }
    Log("GetDeviceState", args, result != PLAT_OK);
    return result;
}

void PlatSetRelativeMouse(bool relative) {
    Lock lock(stubMutex);
    Enter("SetRelativeMouse");
    state.relativeMouse = relative;
    Log("SetRelativeMouse", relative ? "on" : "off");
}

void PlatSetControllerBindings(int controller, const PlatControllerBindings& bindings) {
    Lock lock(stubMutex);
    Enter("SetControllerBindings");
    Log("SetControllerBindings", Format("%d", controller));
    // There are two slots, 0 and 1; bindings for another number are logged and dropped.
    if (controller >= 0 && controller < 2) state.controllers[controller] = bindings;
}

void PlatSetControllerMenuKeys(bool enabled) {
    Lock lock(stubMutex);
    Enter("SetControllerMenuKeys");
    state.controllerMenuKeys = enabled;
    Log("SetControllerMenuKeys", enabled ? "on" : "off");
}

// ---------------------------------------------------------------------------
// Sound.

bool PlatSoundStartup() {
    Lock lock(stubMutex);
    bool failed = Enter("SoundStartup");
    if (!failed) state.soundOpen = true;
    Log("SoundStartup", "", failed);
    return !failed;
}

void PlatSoundShutdown() {
    Lock lock(stubMutex);
    Enter("SoundShutdown");
    // Segments stay live, but they cannot be downloaded or played until sound is started again.
    state.soundOpen = false;
    Log("SoundShutdown");
}

PlatSegment* PlatLoadSegment(const char* path) {
    Lock lock(stubMutex);
    // As the real one: decoding needs the open device's format.
    bool failed = Enter("LoadSegment") || !path || !state.soundOpen || PathFails(path) ||
                  !IsRegularFile(MapPath(path));
    PlatSegment* segment = nullptr;
    if (!failed) {
        segment = new PlatSegment{registry.epoch, true, path};
        registry.segments.push_back(segment);
        state.segmentsLoaded.push_back(path);
    }
    Log("LoadSegment", Text(path), failed);
    return segment;
}

bool PlatDownloadSegment(PlatSegment* segment) {
    Lock lock(stubMutex);
    // Nothing is really transferred: the call only checks that the segment is usable and sound is
    // open.
    bool failed = Enter("DownloadSegment") || !Usable(segment, "DownloadSegment", "segment") ||
                  !state.soundOpen;
    Log("DownloadSegment", segment ? segment->path : "null", failed);
    return !failed;
}

bool PlatPlaySegment(PlatSegment* segment, bool secondary) {
    Lock lock(stubMutex);
    bool failed = Enter("PlaySegment") || !Usable(segment, "PlaySegment", "segment") ||
                  !state.soundOpen;
    // Playing means being listed here, in order, with the secondary flag. Nothing sounds, and a
    // failed call is not listed.
    if (!failed) state.played.push_back(StubPlayed{segment->path, secondary});
    Log("PlaySegment", (segment ? segment->path : "null") + (secondary ? " secondary" : " primary"),
        failed);
    return !failed;
}

void PlatStopAllSound() {
    Lock lock(stubMutex);
    Enter("StopAllSound");
    Log("StopAllSound");
}

void PlatReleaseSegment(PlatSegment* segment) {
    Lock lock(stubMutex);
    Enter("ReleaseSegment");
    Log("ReleaseSegment", segment ? segment->path : "null");
    if (Usable(segment, "ReleaseSegment", "segment")) segment->live = false;
}

// ---------------------------------------------------------------------------
// Sockets: numbers, and the answers the test scripted.

bool PlatSocketStartup() {
    Lock lock(stubMutex);
    bool failed = Enter("SocketStartup");
    // Kept for the test to read; the socket operations below do not ask for it.
    if (!failed) state.socketsStarted = true;
    Log("SocketStartup", "", failed);
    return !failed;
}

void PlatSocketCleanup() {
    Lock lock(stubMutex);
    Enter("SocketCleanup");
    state.socketsStarted = false;
    Log("SocketCleanup");
}

PlatSocket PlatSocketTcp() {
    Lock lock(stubMutex);
    if (Enter("SocketTcp")) {
        Log("SocketTcp", "", true);
        return PLAT_INVALID_SOCKET;
    }
    // Only a number, with no system socket behind it. It counts as open while it is in
    // state.openSockets.
    PlatSocket socket = registry.nextSocket++;
    state.openSockets.insert(socket);
    Log("SocketTcp", Format("-> %lld", static_cast<long long>(socket)));
    return socket;
}

bool PlatBind(PlatSocket socket, uint16_t port) {
    Lock lock(stubMutex);
    bool failed = Enter("Bind") || !state.openSockets.count(socket);
    if (!failed) state.binds.push_back(StubBindRecord{socket, port});
    Log("Bind", Format("%lld %u", static_cast<long long>(socket), port), failed);
    return !failed;
}

bool PlatListen(PlatSocket socket, int backlog) {
    Lock lock(stubMutex);
    bool failed = Enter("Listen") || !state.openSockets.count(socket);
    Log("Listen", Format("%lld %d", static_cast<long long>(socket), backlog), failed);
    return !failed;
}

PlatSocket PlatAccept(PlatSocket socket, uint32_t* peerAddress, uint16_t* peerPort) {
    Lock lock(stubMutex);
    // Taken before the wait, which lets the lock go, so a reset in the meantime can be noticed.
    const uint64_t epoch = registry.epoch;
    bool failed = Enter("Accept");
    // A wait shows in the log at once, so that a test sees the thread block.
    if (!failed && !SocketGone(socket) && state.accepts.empty()) {
        Log("Accept", Format("%lld waits", static_cast<long long>(socket)));
    }
    while (!failed && !SocketGone(socket) && state.accepts.empty()) {
        // Releases the lock while it sleeps. A notify ends the sleep early, and the loop then
        // tests again, so a wake without a cause does no harm.
        socketChanged.wait_for(lock, SOCKET_WAIT_SLICE);
        // Leaves without a log line: the record now belongs to the next test, and the socket
        // number may be in use again there.
        if (registry.epoch != epoch) return PLAT_INVALID_SOCKET;
    }
    // Also reached when another thread shut down or closed the socket during the wait. No scripted
    // answer is used up then.
    if (failed || SocketGone(socket)) {
        Log("Accept", Format("%lld -> none", static_cast<long long>(socket)), true);
        return PLAT_INVALID_SOCKET;
    }
    StubAccept accept = state.accepts.front();
    state.accepts.pop_front();
    // A test can script an accept that fails; that entry is used up like the others.
    if (!accept.peer) {
        Log("Accept", Format("%lld -> none", static_cast<long long>(socket)), true);
        return PLAT_INVALID_SOCKET;
    }
    PlatSocket peer = registry.nextSocket++;
    // The peer is an open socket of its own and counts in StubLiveHandles until the game closes
    // it.
    state.openSockets.insert(peer);
    if (peerAddress) *peerAddress = accept.address;
    if (peerPort) *peerPort = accept.port;
    Log("Accept", Format("%lld -> %lld from %s:%u", static_cast<long long>(socket),
                         static_cast<long long>(peer), Address(accept.address).c_str(), accept.port));
    return peer;
}

bool PlatConnect(PlatSocket socket, uint32_t address, uint16_t port) {
    Lock lock(stubMutex);
    const uint64_t epoch = registry.epoch;
    bool failed = Enter("Connect");
    // Recorded before the outcome is known, so a test sees the attempt while the thread is still
    // waiting.
    state.connectCalls.push_back(StubConnectRecord{socket, address, port});
    const std::string args =
        Format("%lld %s:%u", static_cast<long long>(socket), Address(address).c_str(), port);
    if (!failed && !SocketGone(socket) && state.connects.empty()) Log("Connect", args + " waits");
    while (!failed && !SocketGone(socket) && state.connects.empty()) {
        socketChanged.wait_for(lock, SOCKET_WAIT_SLICE);
        // As in PlatAccept, a reset during the wait ends the call without touching the new record.
        if (registry.epoch != epoch) return false;
    }
    bool connected = false;
    // An answer is taken only for a socket still there, so a connect broken off leaves the queue
    // for the next one.
    if (!failed && !SocketGone(socket)) {
        connected = state.connects.front();
        state.connects.pop_front();
    }
    Log("Connect", args + (connected ? " -> connected" : " -> refused"), !connected);
    return connected;
}

bool PlatSetNonBlocking(PlatSocket socket) {
    Lock lock(stubMutex);
    bool failed = Enter("SetNonBlocking") || !state.openSockets.count(socket);
    Log("SetNonBlocking", Format("%lld", static_cast<long long>(socket)), failed);
    return !failed;
}

int PlatSend(PlatSocket socket, const void* data, int size) {
    Lock lock(stubMutex);
    int result = PLAT_SOCKET_ERROR;
    if (!Enter("Send") && state.openSockets.count(socket) && !state.shutSockets.count(socket) &&
        size >= 0 && (data || size == 0)) {
        result = size;
        // Without a script the whole size is accepted. A scripted 4 for a send of 10 accepts 4, a
        // scripted 25 is held to 10, and a negative number is an error.
        if (!state.sendResults.empty()) {
            int scripted = state.sendResults.front();
            state.sendResults.pop_front();
            result = scripted < 0 ? PLAT_SOCKET_ERROR : std::min(scripted, size);
        }
    }
    StubSend send;
    send.socket = socket;
    send.size = size;
    send.result = result;
    // Only the accepted bytes are kept. A failed send is still recorded, with its size and result
    // but no bytes.
    if (result > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        send.bytes.assign(bytes, bytes + result);
    }
    state.sends.push_back(std::move(send));
    Log("Send", Format("%lld %d -> %d", static_cast<long long>(socket), size, result),
        result == PLAT_SOCKET_ERROR);
    return result;
}

int PlatRecv(PlatSocket socket, void* buffer, int size) {
    Lock lock(stubMutex);
    // Cleared at the start of each read, so the flag speaks of this thread's latest one.
    lastRecvWouldBlock = false;
    int result = PLAT_SOCKET_ERROR;
    if (Enter("Recv") || !state.openSockets.count(socket) || size < 0 || (size > 0 && !buffer)) {
        result = PLAT_SOCKET_ERROR;
    } else if (state.shutSockets.count(socket)) {
        result = 0;  // a socket shut down reads as closed
    } else if (state.receives.empty()) {
        // result keeps its starting value of PLAT_SOCKET_ERROR; the flag is what tells waiting
        // from a real error.
        lastRecvWouldBlock = true;
    } else {
        StubReceive& next = state.receives.front();
        switch (next.kind) {
            case StubReceive::Data: {
                // With 10 bytes queued and room for 4, the first read takes 4 and leaves 6, so one
                // push can take several reads.
                size_t n = std::min(next.bytes.size(), static_cast<size_t>(size));
                if (n > 0) std::memcpy(buffer, next.bytes.data(), n);
                next.bytes.erase(next.bytes.begin(), next.bytes.begin() + static_cast<long>(n));
                // A partly read entry stays at the front, which keeps the stream in order.
                if (next.bytes.empty()) state.receives.pop_front();
                result = static_cast<int>(n);
                break;
            }
            case StubReceive::WouldBlock:
                state.receives.pop_front();
                lastRecvWouldBlock = true;
                break;
            case StubReceive::Closed:
                result = 0;  // stays: the peer is gone for good
                break;
            case StubReceive::Error:
                state.receives.pop_front();
                break;
        }
    }
    // Would block is written as such and not marked FAILED, though the caller gets
    // PLAT_SOCKET_ERROR for it as well.
    Log("Recv", Format("%lld %d -> %d%s", static_cast<long long>(socket), size, result,
                       lastRecvWouldBlock ? " would block" : ""),
        result == PLAT_SOCKET_ERROR && !lastRecvWouldBlock);
    return result;
}

bool PlatLastSocketWouldBlock() {
    Lock lock(stubMutex);
    Enter("LastSocketWouldBlock");
    Log("LastSocketWouldBlock", lastRecvWouldBlock ? "-> yes" : "-> no");
    return lastRecvWouldBlock;
}

void PlatShutdownSocket(PlatSocket socket) {
    {
        Lock lock(stubMutex);
        Enter("ShutdownSocket");
        Log("ShutdownSocket", Format("%lld", static_cast<long long>(socket)));
        // The socket stays open and must still be closed; from now on, sends fail and reads answer
        // 0.
        if (state.openSockets.count(socket)) state.shutSockets.insert(socket);
    }
    // Wakes a thread waiting in PlatAccept or PlatConnect, which then finds the socket gone.
    socketChanged.notify_all();
}

void PlatCloseSocket(PlatSocket socket) {
    {
        Lock lock(stubMutex);
        Enter("CloseSocket");
        Log("CloseSocket", Format("%lld", static_cast<long long>(socket)));
        // Closing the invalid socket is allowed and is no misuse.
        if (socket == PLAT_INVALID_SOCKET) return;
        // Closing twice, or closing a socket from before a reset whose number is not open now, is
        // noted as misuse.
        if (!state.openSockets.erase(socket)) {
            Misuse(Format("CloseSocket with a socket not open (%lld)", static_cast<long long>(socket)));
        }
        // Removed from both sets, so that the shut-down mark does not outlast the socket.
        state.shutSockets.erase(socket);
    }
    socketChanged.notify_all();
}

uint32_t PlatInetAddr(const char* text) {
    Lock lock(stubMutex);
    Enter("InetAddr");
    uint32_t address = PLAT_INADDR_NONE;
    if (text) {
        // An entry the test made for this exact text wins over parsing, even when the text is a
        // well-formed address.
        auto scripted = state.inetAddrs.find(text);
        if (scripted != state.inetAddrs.end()) {
            address = scripted->second;
        } else if (!ParseInetAddress(text, &address)) {
            address = PLAT_INADDR_NONE;
        }
    }
    Log("InetAddr", "\"" + Text(text) + "\"" + Format(" -> %08x", address));
    return address;
}

bool PlatResolveHost(const char* name, uint32_t* address) {
    Lock lock(stubMutex);
    bool failed = Enter("ResolveHost") || !name || !address;
    if (!failed && !*name) {
        *address = 0x7F000001;  // the empty name is this machine
    } else if (!failed) {
        // Only names the test listed resolve. Dotted text is not parsed here, so it fails without
        // an entry of its own.
        auto found = state.hosts.find(name);
        failed = found == state.hosts.end();
        if (!failed) *address = found->second;
    }
    // *address is read only after success, when it is known to be neither null nor unset.
    Log("ResolveHost", Text(name) + (failed ? "" : " -> " + Address(*address)), failed);
    return !failed;
}
