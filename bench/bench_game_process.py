#!/usr/bin/python3
"""The real game under Xvfb as a player meets it, timed from outside:

  startup   start of the program -> its first menu frame on the screen, beside
            quelm-bare-loop's start -> its first frame (the yardstick), the two
            in turn, each on a fresh Xvfb; once with the renderer probe's
            answer kept for the display (every start after the first) and once
            on a display never asked about (an empty cache folder);
  return    Return on "Start Game" -> the first match frame on the screen;
  memory    VmRSS and VmHWM in a match against the computer whose characters'
            frames are all 512 x 512 (DXT5, made by ImageMagick).

A frame counts as shown when its pixels are on the X server: the script reads
the screen itself (XGetImage) in a tight loop, and presses keys with XTest.

  bench/bench_game_process.py [--build DIR] [--runs N] [--only startup|return|memory]
                              [--pin CPUS] [--smoke]

--build is the build folder (default: QUELM_BUILD_DIR, else build/); --runs
the repetitions (default 5), of which medians are printed; --pin runs
everything on those CPUs (taskset's list form); --smoke one short repetition
of each, to show the script works (its figures mean nothing). Needs Xvfb,
xdotool, ImageMagick and python3-pil (scripts/install-deps.sh).
"""

import argparse
import ctypes
import ctypes.util
import glob
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402

WINDOW_X, WINDOW_Y = 100, 100  # the demo's SCREEN_START: no window manager moves it
WIDTH, HEIGHT = 640, 480        # the demo's SCREEN_SIZE
FRAME_MS = 1000.0 / 60
ROOT_COLOUR = 0x123456          # painted on the root before each start
GIVE_UP = 20.0                  # seconds


class Screen:
    """Reads the root window's pixels and presses keys, through Xlib and XTest."""

    def __init__(self, display):
        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        t = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                        ctypes.c_ulong]
        self.x, self.t = x, t
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise harness.TestFailure("cannot open display %s" % display)
        self.root = x.XDefaultRootWindow(self.dpy)

    class _Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def pixels(self, left, top, width, height):
        """(r, g, b) of each pixel in the box of the root, row by row."""
        image = self.x.XGetImage(self.dpy, self.root, left, top, width, height, 0xFFFFFFFF, 2)
        if not image:
            return []
        info = self._Image.from_address(image)
        data = ctypes.string_at(info.data, info.bytes_per_line * height)
        self.x.XDestroyImage(image)
        return [(data[i + 2], data[i + 1], data[i]) for y in range(height)
                for i in range(y * info.bytes_per_line, y * info.bytes_per_line + 4 * width, 4)]

    def clear(self):
        """Paints the root, so that a picture left by an earlier window cannot count."""
        self.x.XSetWindowBackground(self.dpy, self.root, ROOT_COLOUR)
        self.x.XClearWindow(self.dpy, self.root)
        self.x.XSync(self.dpy, 0)

    def key(self, name, down):
        code = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))
        self.t.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x.XFlush(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def rows(screen, left, top, width, lines):
    """The pixels of some rows of the window, counted from its top-left corner."""
    return [p for y in lines for p in screen.pixels(WINDOW_X + left, WINDOW_Y + y, width, 1)]


def title_shown(screen):
    """The main menu's title ("MAIN MENU", light red, 32 pixels high from row 45)."""
    return sum(1 for p in rows(screen, 0, 0, WIDTH, (55, 61, 67)) if p == harness.TITLE_COLOUR) > 10


def yardstick_shown(screen):
    """quelm-bare-loop's health number at the top left (opaque red)."""
    return sum(1 for p in rows(screen, 0, 0, 160, (10, 14, 18)) if p == harness.HEALTH_COLOUR) > 10


def sky_shown(screen):
    """The bottom-left corner shows the sky: the menu leaves it black."""
    corner = rows(screen, 0, HEIGHT - 16, 16, range(0, 16, 3))
    return sum(sum(p) for p in corner) / (3 * len(corner)) > 40


def until(predicate, screen, since):
    """Milliseconds from `since` (time.monotonic) until predicate holds."""
    while not predicate(screen):
        if time.monotonic() - since > GIVE_UP:
            raise harness.TestFailure("nothing was shown within %g s" % GIVE_UP)
    return 1000 * (time.monotonic() - since)


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def spread(values, form="%.1f"):
    if len(values) == 1:
        return form % values[0]
    return "%s (%s-%s)" % (form % median(values), form % min(values), form % max(values))


def demo_folder():
    folder = harness.make_run_folder()
    harness.quiet_local_settings(folder, "")  # the computer plays fighter 2
    return folder


def start(session, command, env_extra=None):
    env = session.env()
    env.update(env_extra or {})
    return subprocess.Popen(command, cwd=session.folder, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)


def first_frame_ms(folder, command, shown, env_extra=None):
    """Start -> first frame of one program on a fresh display."""
    with harness.Session(folder) as session:
        screen = Screen(session.display)
        try:
            screen.clear()
            t0 = time.monotonic()
            process = start(session, command, env_extra)
            try:
                return until(shown, screen, t0)
            finally:
                stop(process)
        finally:
            screen.close()


def measure_startup(runs):
    game, bare, first = [], [], []
    folder = demo_folder()
    try:
        # One start with the answer missing makes sure it is kept from then on.
        first_frame_ms(folder, [harness.binary("quelm-skydrift")], title_shown)
        for i in range(runs):
            turns = [("game", lambda: game.append(first_frame_ms(
                         folder, [harness.binary("quelm-skydrift")], title_shown))),
                     ("bare", lambda: bare.append(first_frame_ms(
                         folder, [harness.binary("quelm-bare-loop"), "0", folder],
                         yardstick_shown)))]
            if i % 2:
                turns.reverse()
            for _, turn in turns:
                turn()
            with tempfile.TemporaryDirectory(prefix="quelm-cache-") as cache:
                first.append(first_frame_ms(folder, [harness.binary("quelm-skydrift")],
                                            title_shown, {"XDG_CACHE_HOME": cache}))
    finally:
        harness.remove_folder(folder)
    print("start-up -> first frame, ms, median (min-max) of %d, in turn:" % runs)
    print("  game, renderer answer kept for the display: %s" % spread(game))
    print("  quelm-bare-loop:                             %s" % spread(bare))
    print("  game / yardstick: %.2f" % (median(game) / median(bare)))
    print("  game on a display not asked about before:    %s (%.2f x the yardstick)"
          % (spread(first), median(first) / median(bare)))


def measure_return(runs, idle):
    times = []
    folder = demo_folder()
    try:
        for _ in range(runs):
            with harness.Session(folder) as session:
                screen = Screen(session.display)
                try:
                    screen.clear()
                    game = session.start_game()
                    session.wait_for_window()
                    until(title_shown, screen, time.monotonic())
                    session.focus()
                    time.sleep(idle)  # the menu has long drawn its picture and waits
                    t0 = time.monotonic()
                    screen.key("Return", True)
                    times.append(until(sky_shown, screen, t0))
                    screen.key("Return", False)
                    stop(game)
                finally:
                    screen.close()
    finally:
        harness.remove_folder(folder)
    print("Return on Start Game -> first match frame, ms, median (min-max) of %d: %s "
          "(%.1f frames of 60 Hz)" % (runs, spread(times), median(times) / FRAME_MS))


def frames_to_512(folder):
    for frame in glob.glob(os.path.join(folder, "Characters", "*", "*.dds")):
        harness.run(["/usr/bin/convert", frame, "-filter", "point", "-resize", "512x512!",
                     "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0", frame],
                    timeout=60, check_rc=True)


def memory_mib(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["VmHWM"]


def measure_memory(runs, seconds):
    rss, hwm = [], []
    for _ in range(runs):
        folder = demo_folder()
        try:
            frames_to_512(folder)
            with harness.Session(folder) as session:
                screen = Screen(session.display)
                try:
                    game = session.start_game()
                    session.wait_for_window()
                    until(title_shown, screen, time.monotonic())
                    session.key("Return")
                    until(sky_shown, screen, time.monotonic())
                    time.sleep(seconds)  # fighter 2 moves and attacks, frames are drawn
                    r, h = memory_mib(game.pid)
                    rss.append(r)
                    hwm.append(h)
                    stop(game)
                finally:
                    screen.close()
        finally:
            harness.remove_folder(folder)
    print("memory in a match, all character frames 512 x 512, after %g s, MiB, median (min-max) "
          "of %d: VmRSS %s, VmHWM %s" % (seconds, runs, spread(rss), spread(hwm)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", choices=("startup", "return", "memory"))
    parser.add_argument("--pin")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    if args.build:
        os.environ["QUELM_BUILD_DIR"] = os.path.abspath(args.build)
    elif "QUELM_BUILD_DIR" not in os.environ:
        os.environ["QUELM_BUILD_DIR"] = os.path.abspath(os.path.join(HERE, "..", "build"))
    os.environ.pop("QUELM_RENDERER", None)
    if args.pin:
        cpus = set()
        for part in args.pin.split(","):
            lo, _, hi = part.partition("-")
            cpus.update(range(int(lo), int(hi or lo) + 1))
        os.sched_setaffinity(0, cpus)  # Xvfb and the programs inherit it
    runs = 1 if args.smoke else args.runs
    try:
        if args.only in (None, "startup"):
            measure_startup(runs)
        if args.only in (None, "return"):
            measure_return(runs, 0.2 if args.smoke else 1.0)
        if args.only in (None, "memory"):
            measure_memory(runs, 1.0 if args.smoke else 8.0)
    except harness.TestFailure as failure:
        print("bench_game_process failed:", failure, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
