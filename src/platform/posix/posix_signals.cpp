// SIGINT and SIGTERM, and the process that shows a message box.
//
// A termination signal is a quit request, as closing the window is: the queue
// turns it into the close of every window, and the game leaves by its one
// shutdown (sockets closed, display mode and cursor given back).
//
// SDL shows an X11 dialog in a child process it forks for it, and waits for
// that child in a waitpid it restarts after every signal. Left alone, a
// signal would wait for the player to close the box, and a game killed
// outright would leave the box's process and its window on the screen. So the
// box's child is marked as it is forked (pthread_atfork): it dies with the
// game whatever kills the game (PR_SET_PDEATHSIG), and it writes its process
// id into a page it shares with the game, through which a termination signal
// ends it at once. Once a termination signal came, no box is shown any more.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>

#include "platform/sdl/sdl_internal.h"

namespace {

// What the game and the box's child share across the fork. The signal handler
// and the child pair their stores and loads so that, whichever runs first,
// either the handler sees the child's id or the child sees the cancel.
struct BoxChild {
    std::atomic<pid_t> parent{0};    // the game's process id while a box is being shown
    std::atomic<pid_t> child{0};     // the box's process once it runs, else 0
    std::atomic<bool> cancel{false}; // a termination signal came: no box may stay
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "shared across processes and read in a signal handler");

std::atomic<BoxChild*> boxChild{nullptr};  // a shared anonymous page, made once
std::atomic<bool> boxForking{false};       // the main thread is inside SDL's box
std::atomic<bool> terminating{false};      // a termination signal came (never cleared)
std::atomic<bool> signalUnread{false};     // ... and the queue has not yet acted on it

void OnTerminationSignal(int) {
    const int savedErrno = errno;
    terminating.store(true);
    signalUnread.store(true);
    if (BoxChild* box = boxChild.load()) {
        box->cancel.store(true);
        const pid_t pid = box->child.load();
        if (pid > 0) kill(pid, SIGKILL);
    }
    errno = savedErrno;
}

void Default(int number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

// Runs in every child the game forks; only the box's child is changed. Only
// async-signal-safe calls: the game may have other threads.
void InForkedChild() {
    if (!boxForking.load()) return;  // another fork (none today) keeps its ways
    BoxChild* box = boxChild.load();
    // A signal sent to the whole process group (Ctrl-C in a terminal) ends
    // the box as it ends the game.
    Default(SIGINT);
    Default(SIGTERM);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The game may have died before the line above took effect.
    if (getppid() != box->parent.load()) _exit(1);
    box->child.store(getpid());
    if (box->cancel.load()) _exit(1);
}

void Catch(int number) {
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) != 0) return;
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    if (old.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // file and socket calls go on; the event wait still wakes
    sigaction(number, &action, nullptr);
}

}  // namespace

void SdlCatchTerminationSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Ours replace SDL's, which would only queue an SDL_QUIT.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        void* page = mmap(nullptr, sizeof(BoxChild), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED && pthread_atfork(nullptr, nullptr, InForkedChild) == 0) {
            boxChild.store(new (page) BoxChild);
        }
        Catch(SIGINT);
        Catch(SIGTERM);
    });
}

bool SdlTakeTerminationSignal() { return signalUnread.exchange(false); }

bool SdlBeginBox() {
    if (BoxChild* box = boxChild.load()) {
        // Reset before the look at `terminating`: a signal from here on sets
        // the cancel again, and the child then ends as soon as it starts.
        box->cancel.store(false);
        box->child.store(0);
        box->parent.store(getpid());
    }
    if (terminating.load()) return false;
    boxForking.store(true);
    return true;
}

void SdlEndBox() {
    boxForking.store(false);
    // The child is reaped by now: its id must not reach a kill any more.
    if (BoxChild* box = boxChild.load()) box->child.store(0);
}
