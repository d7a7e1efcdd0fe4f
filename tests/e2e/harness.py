"""Shared helpers for the end-to-end tests: a run folder, an Xvfb display, the
game process, key presses, screenshots and message boxes.

Everything here uses the Python standard library, PIL, and the X tools
Xvfb, xdotool, xwininfo and ImageMagick's import.
"""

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
    """Prints what was checked; raises on failure so the test exits non-zero."""
    if condition:
        print("ok:", what, flush=True)
    else:
        print("FAILED:", what, flush=True)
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
# Run folders and "quelm.ini"

def make_run_folder(with_content=True):
    """A fresh temporary folder, filled by quelm-make-demo-content."""
    folder = tempfile.mkdtemp(prefix="quelm-e2e-")
    if with_content:
        result = subprocess.run([binary("quelm-make-demo-content"), folder],
                                capture_output=True, text=True, timeout=120)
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

def run(args, timeout=10, check_rc=False):
    result = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    if check_rc and result.returncode != 0:
        raise TestFailure("%s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result


class Session:
    """An Xvfb display with at most one game process on it.

    Use as a context manager: everything started is stopped at the end.
    """

    def __init__(self, folder, width=1024, height=768):
        self.folder = folder
        self.width = width
        self.height = height
        self.xvfb = None
        self.game = None
        self.display = None
        self.window = None
        self.stderr_path = os.path.join(folder, "game-stderr.txt")
        self.stdout_path = os.path.join(folder, "game-stdout.txt")

    def __enter__(self):
        self.start_display()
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
        deadline = time.time() + 20
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                if time.time() > deadline or self.xvfb.poll() is not None:
                    raise TestFailure("Xvfb did not start")
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display  # for the X tools run from here

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["SDL_AUDIODRIVER"] = "dummy"
        env.pop("SDL_VIDEODRIVER", None)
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

    def wait_exit(self, timeout=10):
        """The game's exit code, or None when it is still running after timeout."""
        try:
            return self.game.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def interrupt(self):
        """SIGINT: SDL turns it into a quit request, as closing the window would."""
        self.game.send_signal(signal.SIGINT)

    def close_window(self, wid=None):
        """What the close button does: a WM_DELETE_WINDOW request to the window."""
        send_close_request(self.display, wid or self.window or self.wait_for_window())

    def stop(self):
        for proc in (self.game, self.xvfb):
            if proc is None or proc.poll() is not None:
                continue
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)
        for f in (getattr(self, "stdout_file", None), getattr(self, "stderr_file", None)):
            if f is not None:
                f.close()

    # -- windows -----------------------------------------------------------
    def windows(self):
        """(id, name) of every viewable top-level window."""
        out = run(["xwininfo", "-root", "-children"], timeout=10).stdout
        found = []
        for line in out.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) (?:"(.*?)": \(|\(has no name\))', line)
            if not m:
                continue
            wid = m.group(1)
            info = run(["xwininfo", "-id", wid], timeout=10).stdout
            if "IsViewable" in info:
                found.append((wid, m.group(2) or ""))
        return found

    def wait_for_window(self, title=GAME_TITLE, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.game is not None and self.game.poll() is not None:
                raise TestFailure("the game ended (%s) before its window showed; stderr: %s"
                                  % (self.game.returncode, self.stderr_text()))
            for wid, name in self.windows():
                if name == title:
                    self.window = wid
                    return wid
            time.sleep(0.1)
        raise TestFailure("no window %r within %ss" % (title, timeout))

    def settled_window(self, timeout=15, settle=0.6):
        """The game window once its id has stayed the same for `settle` seconds.

        Making a device may make SDL re-create the X window, so right after a
        mode change the first window seen can vanish again."""
        deadline = time.time() + timeout
        last, since = None, time.time()
        while time.time() < deadline:
            ids = [wid for wid, name in self.windows() if name == GAME_TITLE]
            current = ids[0] if len(ids) == 1 else None
            if current != last:
                last, since = current, time.time()
            elif current is not None and time.time() - since >= settle:
                self.window = current
                return current
            time.sleep(0.1)
        raise TestFailure("the game window did not settle within %ss" % timeout)

    def geometry(self, wid=None):
        """(x, y, width, height) of a window's client area on the root."""
        info = run(["xwininfo", "-id", wid or self.window], timeout=10).stdout
        if "Absolute upper-left X" not in info and wid is None:
            # The window was made again (a mode change): follow it.
            self.settled_window()
            info = run(["xwininfo", "-id", self.window], timeout=10).stdout

        def field(name):
            return int(re.search(name + r":\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    # -- message boxes -----------------------------------------------------
    def message_boxes(self):
        """(id, caption) of the shown boxes: every viewable window but the game's."""
        return [(wid, name) for wid, name in self.windows() if name != GAME_TITLE]

    def wait_for_box(self, caption=None, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for wid, name in self.message_boxes():
                if caption is None or name == caption:
                    return wid, name
            time.sleep(0.1)
        raise TestFailure("no message box %r within %ss (seen: %s)"
                          % (caption, timeout, self.message_boxes()))

    def dismiss_box(self, wid):
        run(["xdotool", "key", "--window", wid, "Return"], timeout=10)
        deadline = time.time() + 5
        while time.time() < deadline:
            if wid not in [w for w, _ in self.message_boxes()]:
                return
            # The box may not have had the focus for the first press.
            run(["xdotool", "windowfocus", wid], timeout=10)
            run(["xdotool", "key", "Return"], timeout=10)
            time.sleep(0.2)
        raise TestFailure("message box %s stays open" % wid)

    # -- input -------------------------------------------------------------
    def focus(self):
        run(["xdotool", "windowfocus", "--sync", self.window], timeout=10)

    def key(self, name, hold=0.1, after=0.15):
        """Holds a key longer than a frame, then gives the game a few frames to act."""
        self.focus()
        run(["xdotool", "keydown", name], timeout=10, check_rc=True)
        time.sleep(hold)
        run(["xdotool", "keyup", name], timeout=10, check_rc=True)
        time.sleep(after)

    def keydown(self, name):
        self.focus()
        run(["xdotool", "keydown", name], timeout=10, check_rc=True)

    def keyup(self, name):
        run(["xdotool", "keyup", name], timeout=10, check_rc=True)

    # -- pictures ----------------------------------------------------------
    def screenshot(self):
        data = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True,
                              timeout=20).stdout
        if not data:
            raise TestFailure("import gave no picture")
        return Image.open(io.BytesIO(data)).convert("RGB")

    def client_shot(self):
        """The game window's client area."""
        x, y, w, h = self.geometry()
        return self.screenshot().crop((x, y, x + w, y + h))


# ---------------------------------------------------------------------------
# Looking at pictures


def send_close_request(display, wid):
    """Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW)
    the way a title bar's close button does; Xvfb has no window manager."""
    import ctypes
    import ctypes.util

    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise TestFailure("cannot open display %s" % display)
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
        xlib.XFlush(dpy)
    finally:
        xlib.XCloseDisplay(dpy)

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


def wait_until(predicate, timeout=5.0, step=0.1):
    deadline = time.time() + timeout
    while True:
        value = predicate()
        if value or time.time() > deadline:
            return value
        time.sleep(step)


def shot_when(session, predicate, timeout=5):
    """The first client-area picture for which predicate holds; the last one
    taken if none did, so that the checks after it report what was seen."""
    found = wait_until(lambda: (lambda s: s if predicate(s) else None)(session.client_shot()),
                       timeout)
    return found or session.client_shot()


def save_settings(session, folder):
    """Runs Save Settings from the main screen with 'Start Game' selected and
    returns the lines it wrote."""
    for _ in range(6):
        session.key("Down")
    mtime = os.stat(ini_path(folder)).st_mtime_ns
    session.key("Return")
    written = wait_until(lambda: os.stat(ini_path(folder)).st_mtime_ns != mtime, 5)
    time.sleep(0.2)
    check(written, "Save Settings writes quelm.ini")
    # The main screen selects 'Start Game' again after each action.
    return read_ini_lines(folder)


def main(test):
    """Runs test() and turns its outcome into the exit code."""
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
