// Threads: real ones. Sleeping: really slept.
#include <chrono>
#include <system_error>

#include "platform/stub/stub_internal.h"

using namespace stub;

// Runs the given procedure on a real std::thread, and joins and sleeps for real. A joined thread
// is marked, not deleted.
PlatThread* PlatCreateThread(PlatThreadProc proc, void* arg) {
    Call call("CreateThread");
    if (!call.Returns(!call.scripted() && proc)) return nullptr;
    PlatThread* thread = new PlatThread{Handles().epoch, false, std::thread()};
    try {
        thread->thread = std::thread(proc, arg);
    } catch (const std::system_error&) {
        delete thread;
        call.Returns(false);
        return nullptr;
    }
    Handles().threads.push_back(thread);
    return thread;
}

void PlatJoinThread(PlatThread* thread) {
    Call call("JoinThread");
    if (!thread) return;
    if (thread->joined) {
        Misuse("JoinThread with a joined thread");
        return;
    }
    thread->joined = true;
    // The wait must not hold the lock, or a platform call needing it on another thread would be
    // stuck. The joined mark is set before this.
    call.lock().unlock();
    if (thread->thread.joinable()) {
        // A thread cannot join itself, so it is detached instead.
        if (thread->thread.get_id() == std::this_thread::get_id()) {
            thread->thread.detach();
        } else {
            thread->thread.join();
        }
    }
}

void PlatSleep(uint32_t milliseconds) {
    {
        // The inner block ends the Call before the sleep starts.
        Call call("Sleep");
        call.record().value = milliseconds;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
