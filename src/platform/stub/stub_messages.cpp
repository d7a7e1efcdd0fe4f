// The message queue: the events the test pushed, the quits the game posted,
// and the real queue's idle wait counted instead of slept.
#include "platform/stub/stub_internal.h"

using namespace stub;

namespace {

void PostQuit(int exitCode) {
    Pretend().quitPending = true;
    Pretend().quitCode = exitCode;
    Record().quits.push_back(exitCode);
}

// The close button: the procedure hears WM_DESTROY while the window still
// exists, then the window goes. The procedure runs without the lock.
void CloseWindow(Lock& lock, PlatWindow* window) {
    if (!Current(window) || !window->live) return;
    PlatWindowProc proc = window->proc;
    lock.unlock();
    if (proc) proc(window, WM_DESTROY, 0, 0);
    lock.lock();
    if (Current(window) && window->live) DestroyLiveWindow(window);
}

PlatWindow* FirstLiveWindow() {
    for (PlatWindow* window : Handles().windows) {
        if (Current(window) && window->live) return window;
    }
    return nullptr;
}

bool Live(const PlatWindow* window) { return Current(window) && window->live; }

void Push(const Event& event) {
    Lock lock(Mutex());
    Pretend().events.push_back(event);
}

}  // namespace

void StubPushMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Push(Event{Event::Message, PlatMsg{window, message, wParam, lParam}});
}

void StubPushClose(PlatWindow* window) { Push(Event{Event::Close, PlatMsg{window, WM_NULL, 0, 0}}); }

void StubPushSignal() { Push(Event{Event::Signal, PlatMsg{}}); }

bool PlatPeekMessage(PlatMsg* msg) {
    Call call("PeekMessage");
    if (!msg) return false;
    Machine& machine = Pretend();
    // Taking something out ends the idle that an empty peek begins.
    auto take = [&](const PlatMsg& taken) {
        *msg = taken;
        call.record().value = taken.message;
        machine.mayWait = false;
        return true;
    };
    for (;;) {
        if (machine.quitPending) {
            machine.quitPending = false;
            return take(PlatMsg{nullptr, WM_QUIT, static_cast<uintptr_t>(machine.quitCode), 0});
        }
        if (machine.events.empty()) {
            *msg = PlatMsg{nullptr, WM_NULL, 0, 0};
            if (machine.mayWait) ++Record().idleWaits;
            call.record().waits = machine.mayWait;
            machine.mayWait = true;
            return false;
        }
        const Event event = machine.events.front();
        machine.events.pop_front();
        switch (event.kind) {
            case Event::Message:
                // Events of a window that is gone are dropped, as the real
                // queue drops those of windows it no longer knows.
                if (event.msg.window && !Live(event.msg.window)) continue;
                return take(event.msg);
            case Event::Close:
                CloseWindow(call.lock(), event.msg.window);
                continue;
            case Event::Signal:
                if (!FirstLiveWindow()) {
                    PostQuit(0);
                    continue;
                }
                while (PlatWindow* window = FirstLiveWindow()) CloseWindow(call.lock(), window);
                continue;
        }
    }
}

void PlatTranslateMessage(const PlatMsg*) { Call call("TranslateMessage"); }

intptr_t PlatDispatchMessage(const PlatMsg* msg) {
    Call call("DispatchMessage");
    if (!msg || !Live(msg->window) || !msg->window->proc) return 0;
    PlatWindowProc proc = msg->window->proc;
    const PlatMsg copy = *msg;
    call.lock().unlock();
    return proc(copy.window, copy.message, copy.wParam, copy.lParam);
}

intptr_t PlatDefWindowProc(PlatWindow*, uint32_t, uintptr_t, intptr_t) {
    Call call("DefWindowProc");
    return 0;
}

void PlatPostQuitMessage(int exitCode) {
    Call call("PostQuitMessage");
    call.record().value = exitCode;
    PostQuit(exitCode);
}

void PlatFrameDue() {
    Call call("FrameDue");
    Pretend().mayWait = false;
}
