// The message queue: SDL events become the few window messages the game
// handles; input events feed the keyboard, mouse and controllers instead.
#include <mutex>

#include "platform/sdl/sdl_internal.h"

namespace {

struct MessageQueue {
    std::mutex lock;          // guards the posted quit; PostQuit may come from any thread
    bool quitPosted = false;  // a WM_QUIT waits to be read
    int quitCode = 0;         // its exit code
    bool mayWait = false;     // the previous peek found nothing, and since then no frame
                              // was shown and none was said to be due
};
MessageQueue queue;

bool TakeQuit(PlatMsg* msg) {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (!queue.quitPosted) return false;
    queue.quitPosted = false;
    *msg = PlatMsg{nullptr, WM_QUIT, static_cast<uintptr_t>(queue.quitCode), 0};
    return true;
}

// The close button: the procedure hears WM_DESTROY while the window still
// exists (as DestroyWindow sends it), then the window goes.
void CloseWindow(PlatWindow* window) {
    if (!window || !window->sdl) return;
    PlatWindowProc proc = window->proc;
    if (proc) proc(window, WM_DESTROY, 0, 0);
    PlatDestroyWindow(window);
}

// A termination signal, or SDL's quit: close every window of ours, whose
// procedures then post the quit. With none left (a signal between two windows
// of a mode change, or before the first) post it here.
void CloseEverything() {
    if (!SdlFirstLiveWindow()) {
        PlatPostQuitMessage(0);
        return;
    }
    while (PlatWindow* window = SdlFirstLiveWindow()) CloseWindow(window);
}

// Turns one event into a message; false when it is consumed without one.
bool Translate(const SDL_Event& event, PlatMsg* msg) {
    switch (event.type) {
        case SDL_QUIT:
            // SDL's own quit, as when its last window was closed.
            CloseEverything();
            return false;
        case SDL_WINDOWEVENT: {
            PlatWindow* window = SdlFindWindow(event.window.windowID);
            if (!window) return false;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    SdlInputFocus(true);
                    *msg = PlatMsg{window, WM_ACTIVATE, WA_ACTIVE, 0};
                    return true;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    SdlInputFocus(false);
                    *msg = PlatMsg{window, WM_ACTIVATE, WA_INACTIVE, 0};
                    return true;
                case SDL_WINDOWEVENT_CLOSE:
                    CloseWindow(window);
                    return false;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    // What was on the window is gone or stretched: it must be drawn again.
                    *msg = PlatMsg{window, WM_PAINT, 0, 0};
                    return true;
                default:
                    return false;
            }
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            SdlInputHandleEvent(event);
            return false;
        default:
            return false;
    }
}

// SDL's event queue exists only once SDL's events are started; posted quits
// work without it (and without a display).
bool EventsRunning() { return SDL_WasInit(SDL_INIT_EVENTS) != 0; }

constexpr int IDLE_WAIT_MS = 100;  // an idle loop's longest sleep

// Finds the next message; false when there is none. `mayWait` allows one wait
// of up to IDLE_WAIT_MS for an event.
bool NextMessage(PlatMsg* msg, bool mayWait) {
    for (;;) {
        if (TakeQuit(msg)) return true;
        if (SdlTakeTerminationSignal()) {
            CloseEverything();
            continue;
        }
        if (!EventsRunning()) {
            if (!mayWait) return false;
            SDL_Delay(1000 / 60);  // nothing but a posted quit can arrive
            mayWait = false;
            continue;
        }
        SDL_Event event;
        bool got = SDL_PollEvent(&event) != 0;
        if (!got && mayWait) {
            // A loop that only polls (an unchanged menu, a pause, a minimised
            // window) sleeps until something happens: whatever would change
            // its picture comes as an event. The bound only keeps such a loop
            // looking at what arrives otherwise (a peer's pause record).
            mayWait = false;
            got = SDL_WaitEventTimeout(&event, IDLE_WAIT_MS) != 0;
        }
        if (!got) return false;
        if (Translate(event, msg)) return true;
        // Consumed: a WM_DESTROY may just have posted a quit; look again.
    }
}

}  // namespace

void SdlNotePresent() {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.mayWait = false;
}

void PlatFrameDue() {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.mayWait = false;
}

void PlatPostQuitMessage(int exitCode) {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.quitPosted = true;
    queue.quitCode = exitCode;
}

bool PlatPeekMessage(PlatMsg* msg) {
    if (!msg) return false;
    bool mayWait;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        mayWait = queue.mayWait;
    }
    bool found = NextMessage(msg, mayWait);
    if (!found) *msg = PlatMsg{nullptr, WM_NULL, 0, 0};
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.mayWait = !found;
    return found;
}

void PlatTranslateMessage(const PlatMsg*) {
    // Keys are read as scan codes; there are no character messages to make.
}

intptr_t PlatDispatchMessage(const PlatMsg* msg) {
    if (!msg || !msg->window || !msg->window->sdl || !msg->window->proc) return 0;
    return msg->window->proc(msg->window, msg->message, msg->wParam, msg->lParam);
}

intptr_t PlatDefWindowProc(PlatWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }
