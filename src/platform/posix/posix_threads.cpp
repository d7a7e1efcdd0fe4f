// Threads: the connection thread of a network game is the only one.
#include <time.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <thread>

#include "platform/platform.h"

struct PlatThread {
    std::thread thread;  // joinable until PlatJoinThread
};

PlatThread* PlatCreateThread(PlatThreadProc proc, void* arg) {
    if (!proc) return nullptr;
    PlatThread* handle = new (std::nothrow) PlatThread;
    if (!handle) return nullptr;
    try {
        handle->thread = std::thread(proc, arg);
    } catch (const std::system_error&) {  // no resources for another thread
        delete handle;
        return nullptr;
    }
    return handle;
}

void PlatJoinThread(PlatThread* thread) {
    if (!thread) return;
    // Joining oneself would deadlock (std::thread throws); detach instead so
    // the handle can still be freed.
    if (thread->thread.joinable()) {
        if (thread->thread.get_id() == std::this_thread::get_id()) {
            thread->thread.detach();
        } else {
            thread->thread.join();
        }
    }
    delete thread;
}

void PlatSleep(uint32_t milliseconds) {
    struct timespec wait;
    wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}
