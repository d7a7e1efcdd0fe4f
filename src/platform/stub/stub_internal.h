// What the stub's files share and no test sees: the handles, the pretend
// machine behind them and the guard every operation begins with. Standard C++
// only: no SDL, no POSIX.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/stub/stub.h"

// Every handle knows the reset epoch it was made in and whether it was
// released; its memory is never given back (see stub.h).
struct PlatWindow {
    uint64_t epoch;
    int id;                // 1 for the first window after the reset
    PlatWindowProc proc;
    bool live;             // not destroyed
    PlatDevice* device;    // the device made on it last, or null
};

struct PlatDevice {
    uint64_t epoch;
    bool live;             // not released
    PlatWindow* window;    // null once the window has gone
    bool alphaTest;
    float viewX, viewY;
    PlatTexture* texture;
    PlatVertexBuffer* stream;
};

struct PlatVertexBuffer {
    uint64_t epoch;
    bool live;
    std::vector<uint8_t> bytes;
};

struct PlatTexture {
    uint64_t epoch;
    bool live;
    std::string name;      // game path
};

struct PlatFont {
    uint64_t epoch;
    bool live;
    int height;            // pixels
};

struct PlatFile {
    uint64_t epoch;
    bool live;             // not closed
    std::FILE* stream;
    std::string temporary; // a replacement: the new file; else empty
    std::string target;    // a replacement: the file it is to take the place of
};

struct PlatThread {
    uint64_t epoch;
    bool joined;
    std::thread thread;
};

struct PlatInputDevice {
    uint64_t epoch;
    PlatInputKind kind;
    uint32_t stateBytes;   // 0 until the data format is set
    bool acquired;
};

struct PlatSegment {
    uint64_t epoch;
    bool live;
    std::string path;
};

namespace stub {

// Handles of every kind ever made. Never destroyed or wiped: a game static may
// still release a handle during exit, and the leak checker sees them all held.
struct Registry {
    uint64_t epoch = 1;    // StubReset counts it up
    std::vector<PlatWindow*> windows;
    std::vector<PlatDevice*> devices;
    std::vector<PlatVertexBuffer*> vertexBuffers;
    std::vector<PlatTexture*> textures;
    std::vector<PlatFont*> fonts;
    std::vector<PlatFile*> files;
    std::vector<PlatThread*> threads;
    std::vector<PlatInputDevice*> inputDevices;
    std::vector<PlatSegment*> segments;
};

// One scripted event for PlatPeekMessage.
struct Event {
    enum Kind { Message, Close, Signal };  // see StubPushMessage, StubPushClose, StubPushSignal
    Kind kind = Message;
    PlatMsg msg{};
};

// The pretend machine's own state between calls, which tests script only
// through the StubPush* helpers. Wiped by StubReset; guarded by the stub's lock.
struct Machine {
    std::map<std::string, int> calls;  // operation -> calls since the reset
    int nextWindowId = 1;
    PlatSocket nextSocket = STUB_FIRST_SOCKET;
    // Windows and the queue.
    std::map<std::string, PlatWindowProc> windowClasses;  // registered now
    std::deque<Event> events;      // what the next peeks find, in order
    bool quitPending = false;      // a posted quit waits: it comes out first
    int quitCode = 0;              // its exit code (a later post replaces it)
    bool mayWait = false;          // the next empty peek is one the real queue sleeps in
    // Fonts and sound.
    std::vector<std::string> fontResources;  // added and not removed, by game path
    bool soundOpen = false;        // started and not shut down
    // Sockets.
    std::set<PlatSocket> openSockets;
    std::set<PlatSocket> shutSockets;  // shut down and not yet closed
    std::deque<StubReceive> receives;  // none left: the socket would block
    std::deque<StubAccept> accepts;
};

Registry& Handles();
Machine& Pretend();
StubState& Record();
std::mutex& Mutex();
// Told of every change a blocked accept or connect waits for.
std::condition_variable& SocketChanged();

using Lock = std::unique_lock<std::mutex>;

template <typename T>
bool Current(const T* handle) {
    return handle && handle->epoch == Handles().epoch;
}

void Misuse(const std::string& what);  // lock held

// The prologue every operation shares: takes the stub's lock for the rest of
// the operation, counts the call, tells whether the test scripted it to fail,
// and writes its StubCall.
class Call {
public:
    explicit Call(const char* op);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // The test scripted this call to fail (by name or by its number).
    bool scripted() const { return scripted_; }
    // What a scripted failure answers from an operation returning a PlatResult.
    PlatResult FailResult() const;
    // This call's StubCall (a scratch one should a reset have wiped it while
    // the lock was let go).
    StubCall& record();
    // Writes the outcome and returns it: `return call.Returns(!failed);`.
    bool Returns(bool ok) {
        record().failed = !ok;
        return ok;
    }
    // A handle the operation may use: current and not released. A released
    // one is misuse; a stale one is quietly nothing.
    template <typename T>
    bool Usable(const T* handle, const char* what) {
        if (!Current(handle)) return false;
        if (!handle->live) {
            Misuse(std::string(op_) + " with a released " + what);
            return false;
        }
        return true;
    }
    // For operations that let the lock go while they wait or call back.
    Lock& lock() { return lock_; }

private:
    Lock lock_;
    const char* op_;
    uint64_t epoch_;
    size_t index_;
    bool scripted_ = false;
};

// Destroys a live window; its device loses it. Lock held.
void DestroyLiveWindow(PlatWindow* window);

// "\" becomes "/"; names are taken as written.
std::string MapPath(const char* path);
bool IsRegularFile(const std::string& path);
// A path the test scripted to fail. Lock held.
bool PathFails(const char* path);

}  // namespace stub
