// The platform on a real X server, an Xvfb of the test's own: what SDL's
// dummy video driver cannot show. Here, which X errors may end the game.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

extern char** environ;

namespace {

struct SeenError {
    int code;
    int request;
};
std::vector<SeenError> seen;  // errors that reached the handler in place before SDL

// Stands where Xlib's default handler would stand, which would end the test.
int Record(Display*, XErrorEvent* error) {
    seen.push_back({error->error_code, error->request_code});
    return 0;
}

intptr_t PlainProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return PlatDefWindowProc(window, message, wParam, lParam);
}

class X11Platform : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        const std::string fd = std::to_string(pipeEnds[1]);
        const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                              "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool spawned = posix_spawnp(&xvfb, "Xvfb", &actions, nullptr,
                                          const_cast<char**>(args), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (!spawned) {
            xvfb = 0;
            close(pipeEnds[0]);
            return;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (number.empty() || number.back() != '\n') {
            pollfd p{pipeEnds[0], POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 1000) < 0) break;
            char c;
            if (p.revents && read(pipeEnds[0], &c, 1) != 1) break;
            if (p.revents) number += c;
        }
        close(pipeEnds[0]);
        if (number.empty() || number.back() != '\n') return;
        number.pop_back();
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // SDL keeps the handler it finds and passes to it every error it does
        // not handle itself.
        XSetErrorHandler(Record);
        serverUp = true;
    }
    static void TearDownTestSuite() {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
    }
    void SetUp() override {
        if (!serverUp) GTEST_SKIP() << "Xvfb could not be started";
    }

    static inline pid_t xvfb = 0;
    static inline bool serverUp = false;
};

TEST_F(X11Platform, OnlyAMessageToAWindowAlreadyGoneIsNoErrorToEndTheGameFor) {
    ASSERT_TRUE(PlatRegisterWindowClass("x11 errors", PlainProc));
    PlatWindowDesc desc{};
    desc.className = "x11 errors";
    desc.title = "x11 errors";
    desc.width = 64;
    desc.height = 48;
    desc.windowed = true;
    PlatWindow* window = PlatCreateWindow(desc);  // SDL's video starts here, on X11
    ASSERT_NE(window, nullptr);

    // A connection of the test's own: the handler is the process's, whichever
    // connection the error comes on (SDL's wake-up messages have one too).
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);

    struct Case {
        const char* what;
        void (*request)(Display*, Window);
        std::vector<int> passedOn;  // request codes that reach the handler before
    };
    const Case cases[] = {
        {"a message to a window destroyed before it arrived",
         [](Display* d, Window w) {
             XEvent event{};
             event.xclient.type = ClientMessage;
             event.xclient.window = w;
             event.xclient.message_type = XInternAtom(d, "QUELM_WAKE_UP", False);
             event.xclient.format = 8;
             XSendEvent(d, w, False, NoEventMask, &event);
         },
         {}},
        {"showing a window destroyed before", [](Display* d, Window w) { XMapWindow(d, w); },
         {X_MapWindow}},
        {"a message of an unknown event mask",
         [](Display* d, Window) {
             XEvent event{};
             event.xclient.type = ClientMessage;
             event.xclient.window = DefaultRootWindow(d);
             event.xclient.format = 8;
             XSendEvent(d, DefaultRootWindow(d), False, ~0L, &event);
         },
         {X_SendEvent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        c.request(display, gone);
        XSync(display, False);
        std::vector<int> requests;
        for (const SeenError& e : seen) requests.push_back(e.request);
        EXPECT_EQ(requests, c.passedOn);
    }
    XCloseDisplay(display);
    EXPECT_TRUE(PlatDestroyWindow(window));
}

}  // namespace
