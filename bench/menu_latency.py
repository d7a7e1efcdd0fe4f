"""How soon the menu answers a key, and how soon the match follows Start Game,
measured on the real program under Xvfb.

Key press -> new row on screen: the idle main menu, a Down pressed as a
player presses it (held for --hold seconds, then let go), and the time from
the press until the selected (white) row on screen is the next one. Presses
come at uneven gaps of a few tenths of a second, so that each finds the menu
idle, asleep in its wait for an event.

Return -> first match frame: a fresh game on its idle menu, Return on
"Start Game", and the time until the first picture of the match is on
screen.

Keys are sent through XTest, as xdotool sends them, but from this process,
so that the press is timed where it is sent. The screen is read with
XGetImage on a small area, about every millisecond. Both figures include
Xvfb's own work; what they compare is the game before and after a change,
on the same machine, in the same way.

    /usr/bin/python3 bench/menu_latency.py [--build DIR] [--presses N]
        [--matches N] [--hold SECONDS] [--smoke]

--smoke (the test command's run) makes few measurements and checks only that
every press moved the selection by one row and that the match came; its
figures mean little on a loaded machine.
"""

import argparse
import ctypes
import ctypes.util
import os
import random
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import TestFailure  # noqa: E402

MENU_ROWS = 8
FIRST_ROW_TOP = 105     # pixels below the menu area's top
WHITE = b"\xff\xff\xff"  # a white pixel of a 32-bit ZPixmap, either byte order
# Seconds a press may take before it counts as lost: on a quiet machine; the
# harness stretches it for a slow build or a loaded machine.
ANSWER_LIMIT = harness.scaled(3.0)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """One connection to the display: reads areas of the root window and
    sends key events through XTest."""

    def __init__(self, display):
        x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        self.x11, self.xtst = x11, xtst
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise TestFailure("cannot open display %s" % display)
        self.root = x11.XDefaultRootWindow(self.dpy)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def key(self, name, down):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x11.XSync(self.dpy, 0)

    def area(self, x, y, width, height):
        """(bytes, bytes per line) of a ZPixmap of the area."""
        image = self.x11.XGetImage(self.dpy, self.root, x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            raise TestFailure("XGetImage failed")
        try:
            if image.contents.bits_per_pixel != 32:
                raise TestFailure("a 32-bit screen is needed, not %d"
                                  % image.contents.bits_per_pixel)
            stride = image.contents.bytes_per_line
            data = ctypes.string_at(image.contents.data, stride * height)
        finally:
            self.x11.XDestroyImage(image)
        return data, stride


class Menu:
    """The game's main-menu rows on screen, and its first match picture."""

    def __init__(self, session, screen):
        self.screen = screen
        x, y, w, h = session.geometry()
        top = y + harness.menu_top(h) + FIRST_ROW_TOP
        # A band down the middle of the rows: every row's label crosses it.
        self.rows_area = (x + w // 2 - 60, top, 120, harness.ROW_SPACING * MENU_ROWS)
        # Below the last row: black in the menu, the sky in a match.
        self.sky_area = (x + w // 2 - 40, y + h - 30, 80, 20)

    def selected_row(self):
        """The row (0 = Start Game) whose label is white, or None."""
        data, stride = self.screen.area(*self.rows_area)
        at = data.find(WHITE)
        while at >= 0 and at % 4 != 0:
            at = data.find(WHITE, at + 1)
        if at < 0:
            return None
        return (at // stride) // harness.ROW_SPACING

    def match_shown(self):
        data, _ = self.screen.area(*self.sky_area)
        # The unused fourth byte of each pixel is 0 either way.
        return data.count(0) != len(data)


def start(folder, session):
    session.start_game()
    session.wait_for_window()
    session.settled_window()
    menu_drawn = harness.wait_until(
        lambda: harness.count_colour(session.client_shot(), (0, 0, 640, 480),
                                     harness.SELECTED_COLOUR, 8) > 20, 20)
    if not menu_drawn:
        raise TestFailure("the menu is not drawn")
    session.focus()


def wait_for(predicate, limit):
    """Polls about every millisecond: the time at which it held, or None."""
    deadline = time.perf_counter() + limit
    while time.perf_counter() < deadline:
        if predicate():
            return time.perf_counter()
        time.sleep(0.0005)
    return None


def press_and_time(screen, name, hold, shown):
    """Presses a key, lets it go after `hold` seconds, and returns the
    seconds from the press until shown() held (None when it never did)."""
    released = [False]
    screen.key(name, True)
    pressed = time.perf_counter()

    def check():
        if not released[0] and time.perf_counter() - pressed >= hold:
            screen.key(name, False)
            released[0] = True
        return shown()
    at = wait_for(check, ANSWER_LIMIT)
    if not released[0]:
        remaining = hold - (time.perf_counter() - pressed)
        if remaining > 0:
            time.sleep(remaining)
        screen.key(name, False)
    return None if at is None else at - pressed


def measure_presses(presses, hold, rng):
    """Seconds from each Down to the next row on screen."""
    folder = harness.make_run_folder()
    times = []
    try:
        harness.quiet_local_settings(folder, "local")
        with harness.Session(folder, 1024, 768) as session:
            start(folder, session)
            screen = Screen(session.display)
            try:
                menu = Menu(session, screen)
                row = menu.selected_row()
                if row != 0:
                    raise TestFailure("the menu starts on row %s, not Start Game" % row)
                for _ in range(presses):
                    time.sleep(rng.uniform(0.25, 0.45))  # the menu is idle again
                    expected = (row + 1) % MENU_ROWS
                    took = press_and_time(screen, "Down", hold,
                                          lambda: menu.selected_row() == expected)
                    if took is None:
                        raise TestFailure("a Down press did not move the selection to row %d "
                                          "within %.0f s (row %s shown)"
                                          % (expected, ANSWER_LIMIT, menu.selected_row()))
                    times.append(took)
                    row = expected
            finally:
                screen.close()
    finally:
        harness.remove_folder(folder)
    return times


def measure_start(hold, rng):
    """Seconds from Return on Start Game to the match's first picture."""
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "local")
        with harness.Session(folder, 1024, 768) as session:
            start(folder, session)
            screen = Screen(session.display)
            try:
                menu = Menu(session, screen)
                if menu.match_shown():
                    raise TestFailure("the area below the menu is not black")
                time.sleep(rng.uniform(0.25, 0.45))
                took = press_and_time(screen, "Return", hold, menu.match_shown)
                if took is None:
                    raise TestFailure("Return on Start Game showed no match within %.0f s"
                                      % ANSWER_LIMIT)
                return took
            finally:
                screen.close()
    finally:
        harness.remove_folder(folder)


def summary(what, times):
    ms = sorted(t * 1000 for t in times)
    p90 = ms[max(0, -(-len(ms) * 9 // 10) - 1)]
    print("%-34s %3d runs: median %6.1f ms, p90 %6.1f ms, min %6.1f, max %6.1f"
          % (what, len(ms), statistics.median(ms), p90, ms[0], ms[-1]), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=None, help="build folder (default: build/)")
    parser.add_argument("--presses", type=int, default=40)
    parser.add_argument("--matches", type=int, default=5)
    parser.add_argument("--hold", type=float, default=0.1, help="seconds a key is held")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    if args.smoke:
        args.presses, args.matches = MENU_ROWS, 1
    build = args.build or os.environ.get("QUELM_BUILD_DIR") or os.path.join(HERE, "..", "build")
    os.environ["QUELM_BUILD_DIR"] = os.path.abspath(build)
    rng = random.Random(22)
    try:
        summary("key press -> new row on screen", measure_presses(args.presses, args.hold, rng))
        summary("Return -> first match frame",
                [measure_start(args.hold, rng) for _ in range(args.matches)])
    except TestFailure as failure:
        print("menu_latency failed:", failure, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
