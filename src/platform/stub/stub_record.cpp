// The record, the reset, the call guard and the locking helpers.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/stub/stub_internal.h"

namespace stub {

// Made once and never destroyed, so that a game static released during exit
// still finds them (see Registry).
Registry& Handles() {
    static Registry& registry = *new Registry;
    return registry;
}

Machine& Pretend() {
    static Machine& machine = *new Machine;
    return machine;
}

StubState& Record() {
    static StubState& state = *new StubState;
    return state;
}

std::mutex& Mutex() {
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

std::condition_variable& SocketChanged() {
    static std::condition_variable& changed = *new std::condition_variable;
    return changed;
}

void Misuse(const std::string& what) { Record().misuse.push_back(what); }

// Logs each call before its outcome is known, so failed calls are counted and recorded too. The
// count is raised first, which makes failNth count from 1: with {2} scripted for an op, its first
// call passes and its second is marked scripted. An op listed in fail is marked on each call. The
// epoch is kept so that a call still running across a StubReset can be told from a new one.
Call::Call(const char* op) : lock_(Mutex()), op_(op), epoch_(Handles().epoch) {
    StubState& state = Record();
    const int n = ++Pretend().calls[op];
    auto nth = state.failNth.find(op);
    scripted_ = state.fail.count(op) != 0 || (nth != state.failNth.end() && nth->second.count(n) != 0);
    state.calls.push_back(StubCall{op});
    index_ = state.calls.size() - 1;
}

PlatResult Call::FailResult() const {
    const StubState& state = Record();
    auto found = state.failResult.find(op_);
    return found != state.failResult.end() ? found->second : E_FAIL;
}

// Looks the entry up by index each time, since StubReset may replace the whole list while a call
// waits. After a reset the old index could point at a newer call's entry, so the stale call gets a
// throwaway one, separate for each thread.
StubCall& Call::record() {
    if (epoch_ == Handles().epoch && index_ < Record().calls.size()) return Record().calls[index_];
    static thread_local StubCall scratch;
    return scratch;
}

std::string MapPath(const char* path) {
    std::string mapped(path);
    std::replace(mapped.begin(), mapped.end(), '\\', '/');
    return mapped;
}

// The error_code overload reports failure without throwing, so a missing or unreadable path just
// gives false.
bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool PathFails(const char* path) { return path && Record().failPaths.count(path) != 0; }

}  // namespace stub

using namespace stub;

StubState& Stub() { return Record(); }

void StubReset() {
    {
        Lock lock(Mutex());
        Registry& registry = Handles();
        // Must run before the epoch goes up, because Current is what picks out the handles of the
        // run being ended.
        for (PlatFile* file : registry.files) {
            if (Current(file) && file->live && file->stream) std::fclose(file->stream);
            if (Current(file)) file->live = false;
        }
        // Raised under the lock, so a blocked PlatAccept or PlatConnect finds a different epoch
        // when it wakes and gives up.
        ++registry.epoch;
        Pretend() = Machine{};
        Record() = StubState{};
    }
    SocketChanged().notify_all();
}

int StubCalls(const std::string& op) {
    Lock lock(Mutex());
    const Machine& machine = Pretend();
    // Uses find rather than operator[], so asking about an op that was never called adds no entry.
    auto found = machine.calls.find(op);
    return found != machine.calls.end() ? found->second : 0;
}

StubLive StubLiveHandles() {
    Lock lock(Mutex());
    const Registry& registry = Handles();
    auto count = [](const auto& handles, auto alive) {
        int n = 0;
        for (const auto* handle : handles) {
            if (Current(handle) && alive(handle)) ++n;
        }
        return n;
    };
    auto live = [](const auto* handle) { return handle->live; };
    StubLive counts;
    counts.windows = count(registry.windows, live);
    counts.devices = count(registry.devices, live);
    counts.vertexBuffers = count(registry.vertexBuffers, live);
    counts.textures = count(registry.textures, live);
    counts.fonts = count(registry.fonts, live);
    counts.files = count(registry.files, live);
    // Sockets are plain numbers with no handle object, so the open set is counted; one that was
    // shut down but not closed still counts.
    counts.sockets = static_cast<int>(Pretend().openSockets.size());
    return counts;
}
