// X errors that are no fault of the game must not end it.
//
// SDL ends its wait for events by sending a message to one of our windows
// over a second connection to the X server. When the game destroys that
// window right after (Apply Changes makes a new one), a busy server may carry
// out the destroy first and answer the message with BadWindow. Xlib's default
// handler, to which SDL's own passes every error, then ends the process. A
// message whose window is gone reaches nobody and changes nothing: that error
// is dropped, and every other one goes on to the handler before.
#include <cstring>

#include "platform/sdl/sdl_internal.h"

#if defined(QUELM_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

XErrorHandler previousHandler = nullptr;  // SDL's, which ends in Xlib's default

int FilterXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

void SdlFilterX11Errors() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    XErrorHandler before = XSetErrorHandler(FilterXError);
    if (before != FilterXError) previousHandler = before;
}

#else

void SdlFilterX11Errors() {}

#endif
