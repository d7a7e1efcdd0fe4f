"""Shared helpers for the end-to-end tests: a run folder, an Xvfb display, the
game process, key presses, screenshots and message boxes.

Everything here uses the Python standard library, PIL, and the X tools
Xvfb, xdotool, xwininfo and ImageMagick's import.
"""

import ctypes
import ctypes.util
import inspect
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image

GAME_TITLE = "Quelm Skydrift!!!!11"

# Colours the menu draws with (RGB; the alpha byte is always opaque).
TITLE_COLOUR = (0xFF, 0x80, 0x80)
SELECTED_COLOUR = (0xFF, 0xFF, 0xFF)
ROW_COLOUR = (0xFF, 0x00, 0x00)
WAITING_COLOUR = (0xFF, 0xFF, 0x00)
HEALTH_COLOUR = (0xFF, 0x00, 0x00)

ROW_SPACING = 36  # pixels between menu rows


class TestFailure(Exception):
    pass


def check(condition, what):
    """Prints what was checked; raises on failure so the test exits non-zero,
    after saying what the displays show (unless the wait that ran out just
    before has said it)."""
    if condition:
        print("ok:", what, flush=True)
        _wait_reported[0] = False
    else:
        print("FAILED:", what, flush=True)
        if not _wait_reported[0]:
            report("the check failed")
        _wait_reported[0] = False
        raise TestFailure(what)


def build_dir():
    d = os.environ.get("QUELM_BUILD_DIR")
    if not d:
        # Run by hand from a build folder's tests/ directory.
        d = os.path.abspath(os.path.join(os.getcwd(), ".."))
    return d


def binary(name):
    path = os.path.join(build_dir(), name)
    if not os.path.exists(path):
        raise TestFailure("missing binary %s" % path)
    return path


# ---------------------------------------------------------------------------
# How long a wait may last
#
# Every wait in the end-to-end tests names the seconds a quiet machine needs,
# with room to spare, and is stretched here, in one place: more for a
# sanitizer build, more on a machine of few processors, more while it is
# loaded. A wait ends as soon as what it waits for is there, so a long limit
# costs nothing when all is well. QUELM_E2E_TIME_SCALE sets the factor
# outright. Stretches of time a test watches on purpose ("five seconds of
# silence") are not waits and are not stretched.

def sanitized_build():
    """Whether the build folder was configured with QUELM_SANITIZE."""
    if os.environ.get("QUELM_E2E_SANITIZED") == "1":
        return True
    try:
        with open(os.path.join(build_dir(), "CMakeCache.txt"), encoding="latin-1") as f:
            return any(line.strip() == "QUELM_SANITIZE:BOOL=ON" for line in f)
    except OSError:
        return False


def _time_scale():
    text = os.environ.get("QUELM_E2E_TIME_SCALE", "")
    try:
        if text:
            return max(0.1, float(text)), "QUELM_E2E_TIME_SCALE"
    except ValueError:
        pass
    scale, why = 1.5, ["generous"]
    if sanitized_build():
        scale *= 2.5
        why.append("sanitizer build")
    processors = len(os.sched_getaffinity(0))
    if processors <= 2:
        scale *= 1.5
        why.append("%d processors" % processors)
    try:
        load = os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        load = 0.0
    if load > 1.0:
        scale *= min(load, 3.0)
        why.append("load %.1f a processor" % load)
    return scale, ", ".join(why)


TIME_SCALE, TIME_SCALE_REASON = _time_scale()
LONGEST_WAIT = 240.0  # seconds: no single wait outlasts the test's own time limit


def scaled(seconds):
    """The limit of a wait that takes `seconds` on a quiet machine."""
    return min(seconds * TIME_SCALE, max(seconds, LONGEST_WAIT))


# ---------------------------------------------------------------------------
# What the displays show when a wait runs out or a check fails

_sessions = []   # sessions started and not yet stopped
_reports = [0]   # reports made so far in this run
_wait_reported = [False]  # a wait ran out and said so since the last check
_reporting = [False]      # a report is being made


def _caller():
    """file:line of the test code that waited."""
    for frame in inspect.stack()[2:]:
        name = os.path.basename(frame.filename)
        if name not in ("harness.py", "net_harness.py"):
            return "%s:%d" % (name, frame.lineno)
    return "?"


def report(why):
    """Prints, for every session on, the game's state, the windows and the
    dialogs present, the window with the focus and the end of the game's
    standard error, and saves the whole screen and the last picture a wait
    looked at as PNG files beside the run folder (or in QUELM_E2E_ARTIFACTS)."""
    if _reporting[0]:
        return  # a tool that hangs while the displays are looked at
    _reporting[0] = True
    _reports[0] += 1
    print("-- %s (%s); what the displays show:" % (why, _caller()), flush=True)
    try:
        for session in list(_sessions):
            try:
                session.report(_reports[0])
            except Exception as error:  # the report must never hide the failure itself
                print("   (no report for %s: %r)" % (session.display, error), flush=True)
    finally:
        _reporting[0] = False


def expired(what, seconds):
    report("waited %.1f s for %s" % (seconds, what))
    _wait_reported[0] = True


# ---------------------------------------------------------------------------
# Run folders and "quelm.ini"

def make_run_folder(with_content=True):
    """A fresh temporary folder, filled by quelm-make-demo-content."""
    folder = tempfile.mkdtemp(prefix="quelm-e2e-")
    if with_content:
        result = subprocess.run([binary("quelm-make-demo-content"), folder],
                                capture_output=True, text=True, timeout=scaled(60))
        if result.returncode != 0:
            raise TestFailure("quelm-make-demo-content failed: %s %s"
                              % (result.stdout, result.stderr))
        if not os.path.exists(ini_path(folder)):
            raise TestFailure("quelm-make-demo-content wrote no quelm.ini into %s" % folder)
    return folder


def ini_path(folder):
    return os.path.join(folder, "quelm.ini")


def read_ini_bytes(folder):
    with open(ini_path(folder), "rb") as f:
        return f.read()


def read_ini_lines(folder):
    """The lines of "quelm.ini" without their CRLF ends."""
    return read_ini_bytes(folder).decode("latin-1").split("\r\n")


def write_ini_lines(folder, lines):
    """Writes the lines in the writer's form: CRLF between lines, none at the end."""
    with open(ini_path(folder), "wb") as f:
        f.write("\r\n".join(lines).encode("latin-1"))


def ini_value(lines, key):
    prefix = key + "="
    for line in lines:
        if line.upper().startswith(prefix):
            return line[len(prefix):]
    return None


def set_ini(folder, **values):
    """Replaces the value of each KEY=value line named (keys in upper case)."""
    lines = read_ini_lines(folder)
    for key, value in values.items():
        key = key.upper()
        for i, line in enumerate(lines):
            if line.upper().startswith(key + "="):
                lines[i] = "%s=%s" % (key, value)
                break
        else:
            raise TestFailure("quelm.ini has no %s line" % key)
    write_ini_lines(folder, lines)


def quiet_local_settings(folder, mode=""):
    """No sound device is needed in the tests; the play mode as given."""
    set_ini(folder, PLAYSOUND="no", PLAYMODE=mode)


# ---------------------------------------------------------------------------
# X display and the game

def run(args, timeout=10, check_rc=False, display=None):
    """Runs a tool (on `display` when given, else on DISPLAY); a tool that does
    not finish within its scaled time fails the test with a report."""
    env = None
    if display is not None:
        env = dict(os.environ)
        env["DISPLAY"] = display
    limit = scaled(timeout)
    try:
        result = subprocess.run(args, capture_output=True, text=True, timeout=limit, env=env)
    except subprocess.TimeoutExpired:
        expired("%s to finish" % " ".join(args), limit)
        raise TestFailure("%s did not finish within %.0f s" % (" ".join(args), limit))
    if check_rc and result.returncode != 0:
        raise TestFailure("%s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result


class Session:
    """An Xvfb display with at most one game process on it.

    Use as a context manager: everything started is stopped at the end. Every
    X tool it runs is pointed at its own display, so several sessions can be
    used side by side.
    """

    def __init__(self, folder, width=1024, height=768):
        self.folder = folder
        self.width = width
        self.height = height
        self.xvfb = None
        self.game = None
        self.display = None
        self.window = None
        self.last_shot = None  # the last client-area picture taken
        self.stderr_path = os.path.join(folder, "game-stderr.txt")
        self.stdout_path = os.path.join(folder, "game-stdout.txt")
        self.cache_home = None  # made with the first game started

    def __enter__(self):
        self.start_display()
        _sessions.append(self)
        return self

    def __exit__(self, exc_type, exc, tb):
        self.stop()
        if exc_type is not None and self.game is not None:
            print("game's standard error:", self.stderr_text() or "(empty)", flush=True)
        return False

    # -- the display -------------------------------------------------------
    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + scaled(20)
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.xvfb.poll() is not None:
                    raise TestFailure("Xvfb did not start")
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display  # for X tools run outside the session

    def x(self, args, timeout=10, check_rc=False):
        """An X tool on this session's display."""
        return run(args, timeout=timeout, check_rc=check_rc, display=self.display)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["SDL_AUDIODRIVER"] = "dummy"
        env.pop("SDL_VIDEODRIVER", None)
        # The game keeps what it learnt of the display in the user's cache
        # folder: a test's game keeps it in its own, neither reading a
        # player's answer nor leaving one. A test that looks at that folder
        # names it in QUELM_E2E_CACHE_HOME.
        if os.environ.get("QUELM_E2E_CACHE_HOME"):
            env["XDG_CACHE_HOME"] = os.environ["QUELM_E2E_CACHE_HOME"]
        else:
            if self.cache_home is None:
                self.cache_home = tempfile.mkdtemp(prefix="quelm-e2e-cache-")
            env["XDG_CACHE_HOME"] = self.cache_home
        return env

    # -- the game ----------------------------------------------------------
    def start_game(self):
        for f in (getattr(self, "stdout_file", None), getattr(self, "stderr_file", None)):
            if f is not None:
                f.close()
        self.window = None
        self.stdout_file = open(self.stdout_path, "wb")
        self.stderr_file = open(self.stderr_path, "wb")
        self.game = subprocess.Popen([binary("quelm-skydrift")], cwd=self.folder, env=self.env(),
                                     stdout=self.stdout_file, stderr=self.stderr_file)
        return self.game

    def stderr_text(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return ""

    def running(self):
        return self.game is not None and self.game.poll() is None

    def wait_exit(self, timeout=10, quiet=False):
        """The game's exit code, or None when it still runs after the (scaled)
        timeout; that is reported unless `quiet`."""
        limit = scaled(timeout)
        try:
            return self.game.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            if not quiet:
                expired("the game to end", limit)
            return None

    def interrupt(self):
        """SIGINT: SDL turns it into a quit request, as closing the window would."""
        self.game.send_signal(signal.SIGINT)

    def close_window(self, wid=None):
        """What the close button does: a WM_DELETE_WINDOW request to the window."""
        send_close_request(self.display, wid or self.game_window())

    def stop(self):
        if self in _sessions:
            _sessions.remove(self)
        if self.cache_home is not None:
            shutil.rmtree(self.cache_home, ignore_errors=True)
            self.cache_home = None
        for proc in (self.game, self.xvfb):
            if proc is None or proc.poll() is not None:
                continue
            proc.terminate()
            try:
                proc.wait(timeout=scaled(5))
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=scaled(5))
        for f in (getattr(self, "stdout_file", None), getattr(self, "stderr_file", None)):
            if f is not None:
                f.close()

    # -- windows -----------------------------------------------------------
    def windows(self):
        """(id, name) of every viewable top-level window."""
        out = self.x(["xwininfo", "-root", "-children"]).stdout
        found = []
        for line in out.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) (?:"(.*?)": \(|\(has no name\))', line)
            if not m:
                continue
            wid = m.group(1)
            info = self.x(["xwininfo", "-id", wid]).stdout
            if "IsViewable" in info:
                found.append((wid, m.group(2) or ""))
        return found

    def game_windows(self):
        return [wid for wid, name in self.windows() if name == GAME_TITLE]

    def viewable(self, wid):
        return "IsViewable" in self.x(["xwininfo", "-id", wid]).stdout

    def game_window(self):
        """The game's window as it is now. A mode change makes a new window, and
        SDL may make one again when a device is made on it: the window last
        seen is kept while it lives, else the one game window there is."""
        if self.window is not None and self.viewable(self.window):
            return self.window
        ids = self.game_windows()
        if len(ids) == 1:
            self.window = ids[0]
            return self.window
        return self.wait_for_window()

    def wait_for_window(self, title=GAME_TITLE, timeout=20):
        limit = scaled(timeout)
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if self.game is not None and self.game.poll() is not None:
                raise TestFailure("the game ended (%s) before its window showed; stderr: %s"
                                  % (self.game.returncode, self.stderr_text()))
            named = [wid for wid, name in self.windows() if name == title]
            if len(named) == 1:
                self.window = named[0]
                return self.window
            time.sleep(0.1)
        expired("one window %r" % title, limit)
        raise TestFailure("no window %r within %.0f s" % (title, limit))

    def settled_window(self, drawn=None, timeout=15, settle=0.6):
        """The game window once it is the only one and shows a picture for which
        drawn(picture) holds, seen twice in a row with the same id. Making a
        device may make SDL re-create the X window, so the first window seen
        right after a mode change can vanish again; a window the game has
        drawn into is the one it keeps. Without `drawn`, the one window whose
        id has stayed the same for `settle` seconds."""
        if drawn is None:
            return self._stable_window(timeout, settle)
        limit = scaled(timeout)
        deadline = time.monotonic() + limit
        last = None
        while time.monotonic() < deadline:
            ids = self.game_windows()
            current = ids[0] if len(ids) == 1 else None
            if current is not None:
                self.window = current
                try:
                    shot = self.client_shot(follow=False)
                except TestFailure:
                    shot = None
                if shot is not None and drawn(shot):
                    if current == last:
                        return current
                    last = current
                    continue
            last = None
            time.sleep(0.1)
        expired("the game window to settle and be drawn", limit)
        raise TestFailure("the game window did not settle within %.0f s" % limit)

    def _stable_window(self, timeout, settle):
        limit = scaled(timeout)
        deadline = time.monotonic() + limit
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            ids = self.game_windows()
            current = ids[0] if len(ids) == 1 else None
            if current != last:
                last, since = current, time.monotonic()
            elif current is not None and time.monotonic() - since >= settle:
                self.window = current
                return current
            time.sleep(0.1)
        expired("the game window to settle", limit)
        raise TestFailure("the game window did not settle within %.0f s" % limit)

    def geometry(self, wid=None, follow=True):
        """(x, y, width, height) of a window's client area on the root; the game
        window's, followed when it was made again, when no id is given."""
        if wid is None:
            wid = self.game_window() if follow else self.window
        info = self.x(["xwininfo", "-id", wid]).stdout
        if "Absolute upper-left X" not in info:
            if not follow:
                raise TestFailure("window %s is gone" % wid)
            self.window = None
            info = self.x(["xwininfo", "-id", self.game_window()]).stdout

        def field(name):
            m = re.search(name + r":\s+(-?\d+)", info)
            if not m:
                raise TestFailure("xwininfo shows no %s" % name)
            return int(m.group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def focused(self):
        """The window with the X focus, in the form xwininfo gives ids (0x...)."""
        text = self.x(["xdotool", "getwindowfocus"]).stdout.strip()
        return hex(int(text)) if text.isdigit() else text

    # -- message boxes -----------------------------------------------------
    def message_boxes(self):
        """(id, caption) of the shown boxes: every viewable window but the game's."""
        return [(wid, name) for wid, name in self.windows() if name != GAME_TITLE]

    def wait_for_box(self, caption=None, timeout=10):
        limit = scaled(timeout)
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            for wid, name in self.message_boxes():
                if caption is None or name == caption:
                    return wid, name
            time.sleep(0.1)
        expired("a message box %r" % caption, limit)
        raise TestFailure("no message box %r within %.0f s (seen: %s)"
                          % (caption, limit, self.message_boxes()))

    def dismiss_box(self, wid, timeout=5):
        """Return to the box itself until it is gone. The key goes to the box's
        window only: a key sent to whatever has the focus could reach the game
        once the box has closed."""
        limit = scaled(timeout)
        deadline = time.monotonic() + limit
        while True:
            self.x(["xdotool", "key", "--window", wid, "Return"])
            if wait_until(lambda: wid not in [w for w, _ in self.message_boxes()], 1.0,
                          what=None, quiet=True):
                return
            if time.monotonic() > deadline:
                break
        expired("message box %s to close" % wid, limit)
        raise TestFailure("message box %s stays open" % wid)

    # -- input -------------------------------------------------------------
    def focus(self):
        """Gives the game window the X focus and waits until it has it."""
        limit = scaled(5)
        deadline = time.monotonic() + limit
        while True:
            wid = self.game_window()
            if self.focused() == hex(int(wid, 16)):
                return wid
            self.x(["xdotool", "windowfocus", wid])
            if wait_until(lambda: self.focused() == hex(int(wid, 16)), 0.5, 0.02, quiet=True):
                return wid
            if time.monotonic() > deadline:
                break
        expired("the game window to take the focus", limit)
        raise TestFailure("the game window %s does not take the focus" % self.window)

    def key(self, name, hold=0.1, after=0.15):
        """Holds a key longer than a frame. The game latches a press until its
        next read, so a press is never lost; `after` only keeps two presses of
        the same key apart by more than a pass. What a key does is for the test
        to wait for."""
        self.focus()
        self.x(["xdotool", "keydown", name], check_rc=True)
        time.sleep(hold)
        self.x(["xdotool", "keyup", name], check_rc=True)
        time.sleep(after)

    def keydown(self, name):
        self.focus()
        self.x(["xdotool", "keydown", name], check_rc=True)

    def keyup(self, name):
        self.x(["xdotool", "keyup", name], check_rc=True)

    # -- pictures ----------------------------------------------------------
    def screenshot(self):
        data = self.x_bytes(["import", "-window", "root", "png:-"], 20)
        if not data:
            raise TestFailure("import gave no picture")
        return Image.open(io.BytesIO(data)).convert("RGB")

    def x_bytes(self, args, timeout):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        limit = scaled(timeout)
        try:
            return subprocess.run(args, capture_output=True, timeout=limit, env=env).stdout
        except subprocess.TimeoutExpired:
            expired("%s to finish" % " ".join(args), limit)
            raise TestFailure("%s did not finish within %.0f s" % (" ".join(args), limit))

    def client_shot(self, follow=True):
        """The game window's client area."""
        x, y, w, h = self.geometry(follow=follow)
        self.last_shot = self.screenshot().crop((x, y, x + w, y + h))
        return self.last_shot

    # -- what went wrong ---------------------------------------------------
    def report(self, number):
        print("   display %s" % self.display, flush=True)
        if self.xvfb is None or self.xvfb.poll() is not None:
            print("   Xvfb is not running", flush=True)
            return
        if self.game is not None:
            code = self.game.poll()
            print("   game: %s" % ("running, pid %d" % self.game.pid if code is None
                                   else "ended with exit code %s" % code), flush=True)
        print("   windows: %s; the game's last seen: %s; focus on: %s"
              % (self.windows(), self.window, self.focused()), flush=True)
        tail = self.stderr_text().strip().splitlines()[-8:]
        if tail:
            print("   the game's standard error ends: %s" % " | ".join(tail), flush=True)
        folder = os.environ.get("QUELM_E2E_ARTIFACTS") or os.path.dirname(
            os.path.abspath(self.folder))
        os.makedirs(folder, exist_ok=True)
        stem = os.path.join(folder, "%s-%s-%d" % (
            os.path.splitext(os.path.basename(sys.argv[0]))[0] or "e2e",
            os.path.basename(os.path.abspath(self.folder)), number))
        pictures = [(stem + "-screen.png", self.screenshot())]
        if self.last_shot is not None:
            pictures.append((stem + "-last-seen.png", self.last_shot))
        for path, picture in pictures:
            picture.save(path)
            print("   picture saved: %s" % path, flush=True)


# ---------------------------------------------------------------------------
# Looking at pictures


class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))
_x_errors = []


@_X_ERROR_HANDLER
def _note_x_error(display, event):
    # Xlib's default handler would end this process.
    _x_errors.append(event.contents.error_code)
    return 0


def send_close_request(display, wid):
    """Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW)
    the way a title bar's close button does; Xvfb has no window manager."""
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
    xlib.XSetErrorHandler.restype = ctypes.c_void_p

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    xlib.XSetErrorHandler(_note_x_error)
    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise TestFailure("cannot open display %s" % display)
    del _x_errors[:]
    try:
        window = int(wid, 0) if isinstance(wid, str) else int(wid)
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(event)):
            raise TestFailure("the close request could not be sent")
        xlib.XSync(dpy, 0)
    finally:
        xlib.XCloseDisplay(dpy)
    if _x_errors:
        raise TestFailure("the close request to window %s failed (X error %s): the window "
                          "is gone" % (wid, _x_errors))


def near(a, b, tolerance=24):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def count_colour(image, box, colour, tolerance=24):
    """Pixels of about `colour` inside box = (left, top, right, bottom)."""
    left, top, right, bottom = box
    left, top = max(left, 0), max(top, 0)
    right, bottom = min(right, image.width), min(bottom, image.height)
    if right <= left or bottom <= top:
        return 0
    region = image.crop((left, top, right, bottom))
    return sum(1 for p in region.getdata() if near(p, colour, tolerance))


def menu_top(height):
    """T of the menu layout for a client area `height` pixels high."""
    return (height - 480) // 2


def band(image, top, height=ROW_SPACING):
    return (0, top, image.width, top + height)


def main_row_band(image, k, height=None):
    """Row k (1 to 8) of the main screen."""
    t = menu_top(height or image.height)
    return band(image, t + 105 + ROW_SPACING * (k - 1))


def white_rows(image, first_row_top, rows, box_left=0, box_right=None, minimum=20):
    """The rows (1-based) holding at least `minimum` white pixels."""
    right = box_right or image.width
    found = []
    for k in range(1, rows + 1):
        top = first_row_top + ROW_SPACING * (k - 1)
        if count_colour(image, (box_left, top, right, top + ROW_SPACING),
                        SELECTED_COLOUR, 8) >= minimum:
            found.append(k)
    return found


def difference(a, b, box=None):
    """Number of pixels that differ between two pictures (inside box if given)."""
    if box:
        a, b = a.crop(box), b.crop(box)
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if not near(p, q, 8))


def wait_until(predicate, timeout=5.0, step=0.1, what=None, quiet=False):
    """Polls predicate until it gives a true value or the scaled timeout runs
    out, and returns its last value. A wait that runs out says so and what the
    displays show, unless `quiet` (a wait that may run out as a matter of
    course)."""
    limit = scaled(timeout)
    deadline = time.monotonic() + limit
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            if not quiet:
                expired(what or "a condition", limit)
            return value
        time.sleep(step)


def shot_when(session, predicate, timeout=5, what="a picture"):
    """The first client-area picture for which predicate holds; the last one
    taken if none did, so that the checks after it report what was seen."""
    found = wait_until(lambda: (lambda s: s if predicate(s) else None)(session.client_shot()),
                       timeout, what=what)
    return found or session.last_shot


def main_row_selected(row):
    """A predicate on a picture of the main screen: row `row` (1 to 8) is the
    white one."""
    return lambda shot: white_rows(shot, menu_top(shot.height) + 105, 8) == [row]


def file_state(path):
    """What changes when a file is written again: the atomic save makes a new
    inode, and an overwrite a new time or size."""
    try:
        st = os.stat(path)
        return (st.st_ino, st.st_mtime_ns, st.st_size)
    except OSError:
        return None


def select_main_row(session, row):
    """From the main screen with 'Start Game' selected, Down until row `row`
    (1 to 8) is: each press is seen to move the selection before the next."""
    check(main_row_selected(1)(shot_when(session, main_row_selected(1))),
          "the main screen shows with 'Start Game' selected")
    for k in range(2, row + 1):
        session.key("Down")
        check(main_row_selected(k)(shot_when(session, main_row_selected(k))),
              "Down selects row %d of the main screen" % k)


def save_settings(session, folder):
    """Runs Save Settings from the main screen with 'Start Game' selected and
    returns the lines it wrote."""
    select_main_row(session, 7)
    before = file_state(ini_path(folder))
    session.key("Return")
    written = wait_until(lambda: file_state(ini_path(folder)) != before, 5,
                         what="quelm.ini to be written")
    check(written, "Save Settings writes quelm.ini")
    # The main screen selects 'Start Game' again after each action.
    check(main_row_selected(1)(shot_when(session, main_row_selected(1))),
          "after saving 'Start Game' is selected again")
    return read_ini_lines(folder)


def main(test):
    """Runs test() and turns its outcome into the exit code."""
    print("waits scaled by %.1f (%s)" % (TIME_SCALE, TIME_SCALE_REASON), flush=True)
    try:
        test()
    except TestFailure as failure:
        print("test failed:", failure, flush=True)
        sys.exit(1)
    except Exception as error:  # a broken harness or tool is a failure too
        print("test error: %r" % (error,), flush=True)
        raise
    print("all checks passed", flush=True)


def remove_folder(folder):
    shutil.rmtree(folder, ignore_errors=True)
