// Threads: the connection thread of a network game is the only one.

#include <new>

#include "platform/platform.h"

// After our own headers: the Windows headers define some of the same
// names (E_FAIL, WM_QUIT, MB_OK) as macros.
#include <windows.h>

struct PlatThread {
    HANDLE handle;        // the thread, until PlatJoinThread
    DWORD id;             // its identifier, to refuse joining oneself
    PlatThreadProc proc;  // what it runs
    void* arg;            // with this
};

namespace {

DWORD WINAPI ThreadStart(LPVOID parameter) {
    PlatThread* thread = static_cast<PlatThread*>(parameter);
    thread->proc(thread->arg);
    return 0;
}

}  // namespace

PlatThread* PlatCreateThread(PlatThreadProc proc, void* arg) {
    if (!proc) return nullptr;
    PlatThread* thread = new (std::nothrow) PlatThread{nullptr, 0, proc, arg};
    if (!thread) return nullptr;
    // Suspended until the record is complete: the thread reads it at once.
    thread->handle = CreateThread(nullptr, 0, ThreadStart, thread, CREATE_SUSPENDED, &thread->id);
    if (!thread->handle) {
        delete thread;
        return nullptr;
    }
    ResumeThread(thread->handle);
    return thread;
}

void PlatJoinThread(PlatThread* thread) {
    if (!thread) return;
    // Waiting for oneself would never end: the handle is only let go then.
    if (thread->id != GetCurrentThreadId()) WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

void PlatSleep(uint32_t milliseconds) { Sleep(milliseconds); }
