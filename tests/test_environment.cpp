// Every unit and platform test runs headless: SDL's dummy video and audio
// drivers, and no X display, so message boxes fall back to standard error
// whatever the shell running the tests has set.
#include <cstdlib>

namespace {

struct HeadlessEnvironment {
    HeadlessEnvironment() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
};

const HeadlessEnvironment headlessEnvironment;

}  // namespace
