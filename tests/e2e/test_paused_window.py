"""A paused match whose window is resized, covered and uncovered, or hidden
and shown again under Xvfb: the loop draws nothing while paused, yet the
window shows the last frame, stretched over the client area as it is now,
instead of a strip of nothing or the old picture in one corner."""

import ctypes
import ctypes.util
import os
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

SMALL = (640, 480)
LARGE = (1280, 960)


def in_match(shot):
    """The health numbers at the top, and no menu title anywhere."""
    w = shot.width
    band = 40 * shot.height // SMALL[1]
    return (harness.count_colour(shot, (0, 0, w, shot.height), harness.TITLE_COLOUR, 8) < 20 and
            harness.count_colour(shot, (0, 0, w // 3, band), harness.HEALTH_COLOUR, 8) > 20 and
            harness.count_colour(shot, (2 * w // 3, 0, w, band), harness.HEALTH_COLOUR, 8) > 20)


def stretched_differs(frame, shot):
    """Pixels of `shot` unlike `frame` stretched to its size as the game stretches."""
    return harness.difference(frame.resize(shot.size, Image.NEAREST), shot)


def cover_and_uncover(display, x, y, width, height):
    """Maps a plain white window over the area for a moment and takes it away,
    so that the window under it must draw that part again (an expose)."""
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
    xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                         ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    for name in ("XMapRaised", "XDestroyWindow"):
        getattr(xlib, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise harness.TestFailure("cannot open display %s" % display)
    try:
        root = xlib.XDefaultRootWindow(dpy)
        cover = xlib.XCreateSimpleWindow(dpy, root, x, y, width, height, 0, 0, 0xFFFFFF)
        xlib.XMapRaised(dpy, cover)
        xlib.XSync(dpy, 0)
        time.sleep(0.3)  # long enough to be drawn over: the test does not depend on it
        xlib.XDestroyWindow(dpy, cover)
        xlib.XSync(dpy, 0)
    finally:
        xlib.XCloseDisplay(dpy)


def shows(session, frame, size):
    """A shot of `size` that is the last frame stretched, or the last one seen."""
    return harness.shot_when(
        session, lambda s: s.size == size and stretched_differs(frame, s) == 0, 5)


def check_shows(session, frame, size, what):
    shot = shows(session, frame, size)
    differing = stretched_differs(frame, shot) if shot.size == size else -1
    check(differing == 0, "%s: the last frame fills the %dx%d window (%d pixels differ)"
          % ((what,) + size + (differing,)))


def test():
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "local")
        with harness.Session(folder, 1600, 1200) as session:
            session.start_game()
            session.wait_for_window()
            harness.shot_when(session, lambda s: harness.count_colour(
                s, (0, 0, s.width, s.height), harness.TITLE_COLOUR, 8) > 20, 10)
            session.key("Return")
            match = harness.shot_when(session, in_match, 10)
            check(in_match(match), "Start Game leads to the match")

            session.key("p")  # the PAUSE key of the demo settings
            # Paused, the picture holds still: two shots in a row agree.
            previous = [session.client_shot()]

            def still(shot):
                same = harness.difference(shot, previous[0]) == 0
                previous[0] = shot
                return same and in_match(shot)
            frame = harness.shot_when(session, still, 5)
            check(still(session.client_shot()), "the paused match holds its picture")

            # Whole-number scales, so that the stretch is exactly a nearest one.
            for size in (LARGE, (1280, 480), SMALL):
                harness.run(["xdotool", "windowsize", session.window, str(size[0]),
                             str(size[1])], check_rc=True)
                check_shows(session, frame, size, "resized")

            x, y, w, h = session.geometry()
            cover_and_uncover(session.display, x + w // 4, y + h // 4, w // 2, h // 2)
            check_shows(session, frame, SMALL, "covered and uncovered")

            harness.run(["xdotool", "windowunmap", "--sync", session.window], check_rc=True)
            harness.run(["xdotool", "windowmap", "--sync", session.window], check_rc=True)
            check_shows(session, frame, SMALL, "hidden and shown again")

            session.interrupt()
            check(session.wait_exit(10) == 0, "the program ends with 0")
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
