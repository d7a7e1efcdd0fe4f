"""Helpers for the end-to-end tests of the Windows build under Wine: the game
started through scripts/wine-run.sh on an Xvfb display, beside the Linux
build's own game where a test compares the two.

The tests run from the Windows build's CTest (build-windows/game), which
passes QUELM_WINDOWS_BUILD_DIR (that build), QUELM_WINDOWS_DEPS (its DLLs),
QUELM_BUILD_DIR (the Linux build, for its game and demo-content generator)
and QUELM_SOURCE_DIR. A test without the Linux build exits 77 (skipped).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import harness  # noqa: E402
from harness import TestFailure, check  # noqa: E402

# Windows of Wine's own that are no message box of the game's.
WINE_HELPER_WINDOWS = {"", "Default IME", "OleMainThreadWndName", "Wine Desktop"}
VERSION = "1.0"


def windows_build_dir():
    d = os.environ.get("QUELM_WINDOWS_BUILD_DIR")
    if not d or not os.path.isdir(d):
        raise TestFailure("QUELM_WINDOWS_BUILD_DIR names no Windows build")
    return d


def source_dir():
    return os.environ.get("QUELM_SOURCE_DIR") or os.path.abspath(os.path.join(HERE, "..", "..", ".."))


def wine_run():
    return os.path.join(source_dir(), "scripts", "wine-run.sh")


def require_linux_build():
    """Exits as skipped when the Linux build the test compares with is missing."""
    linux = os.environ.get("QUELM_BUILD_DIR")
    if not linux or not os.path.exists(os.path.join(linux, "quelm-skydrift")):
        print("skipped: no Linux build (QUELM_BUILD_DIR) to compare with", flush=True)
        sys.exit(77)


def packages_dir():
    return os.path.join(source_dir(), "build-windows", "packages")


def zip_package():
    return os.path.join(packages_dir(), "quelm-skydrift-%s-windows-x64.zip" % VERSION)


def setup_package():
    return os.path.join(packages_dir(), "quelm-skydrift-%s-setup.exe" % VERSION)


def unzip_game(into):
    """Unpacks the zip into `into`; returns the game folder it holds."""
    with zipfile.ZipFile(zip_package()) as z:
        z.extractall(into)
    folder = os.path.join(into, "Quelm Skydrift")
    check(os.path.exists(os.path.join(folder, "quelm-skydrift.exe")),
          "the zip holds Quelm Skydrift\\quelm-skydrift.exe")
    return folder


def build_program():
    """The build's own program; its DLLs are found through WINEPATH."""
    return os.path.join(windows_build_dir(), "quelm-skydrift.exe")


def fresh_prefix():
    """A Wine prefix of its own in a temporary folder (made on first use)."""
    return tempfile.mkdtemp(prefix="quelm-wine-")


def wine(args, prefix=None, timeout=120, env=None):
    """Runs a Windows program to its end; returns the CompletedProcess."""
    e = dict(env or os.environ)
    if prefix:
        e["WINEPREFIX"] = prefix
    return subprocess.run(["sh", wine_run()] + args, capture_output=True, timeout=timeout, env=e)


def stop_wineserver(prefix):
    e = dict(os.environ)
    if prefix:
        e["WINEPREFIX"] = prefix
    subprocess.run(["sh", wine_run(), "--wineserver", "-k"], env=e, timeout=30,
                   capture_output=True)


class WineSession(harness.Session):
    """An Xvfb display with the Windows game on it, started through Wine.

    `program` is the .exe (the build's by default), `folder` the working
    directory it is started in; `renderer` sets QUELM_RENDERER (SDL's
    software renderer draws the same pixels as the Linux build's under Xvfb;
    None leaves the game's own choice, Direct3D)."""

    def __init__(self, folder, width=1024, height=768, program=None, prefix=None,
                 renderer="software"):
        super().__init__(folder, width, height)
        self.program = program or build_program()
        self.prefix = prefix
        self.renderer = renderer

    def env(self):
        env = super().env()
        deps = os.environ.get("QUELM_WINDOWS_DEPS")
        if deps:
            env["WINEPATH"] = os.path.join(deps, "bin")
        if self.prefix:
            env["WINEPREFIX"] = self.prefix
        if self.renderer:
            env["QUELM_RENDERER"] = self.renderer
        else:
            env.pop("QUELM_RENDERER", None)
        return env

    def start_game(self):
        for f in (getattr(self, "stdout_file", None), getattr(self, "stderr_file", None)):
            if f is not None:
                f.close()
        self.window = None
        self.stdout_file = open(self.stdout_path, "wb")
        self.stderr_file = open(self.stderr_path, "wb")
        self.game = subprocess.Popen(["sh", wine_run(), self.program], cwd=self.folder,
                                     env=self.env(), stdout=self.stdout_file,
                                     stderr=self.stderr_file)
        return self.game

    def stop(self):
        super().stop()
        # The prefix's wineserver outlives its programs for a while, bound to
        # this session's display, which is gone now: end it, so that the
        # next program starts one of its own.
        if self.xvfb is not None:
            stop_wineserver(self.prefix)

    def windows(self):
        return [(wid, name) for wid, name in super().windows()
                if name not in WINE_HELPER_WINDOWS]

    def wait_for_window(self, title=harness.GAME_TITLE, timeout=60):
        # Wine's first start in a prefix makes the prefix: give it time.
        return super().wait_for_window(title, timeout)


def menu_drawn(session, timeout=30):
    """Waits for the main menu's title; returns the client-area picture."""
    session.wait_for_window()
    _, _, w, h = session.geometry()
    t = harness.menu_top(h)
    shot = harness.shot_when(session, lambda s: harness.count_colour(
        s, (0, t + 45, w, t + 81), harness.TITLE_COLOUR, 8) > 20, timeout)
    check(harness.count_colour(shot, (0, t + 45, w, t + 81), harness.TITLE_COLOUR, 8) > 20,
          "the menu is drawn")
    return shot


def ink_box(image, box, colours, tolerance=40):
    """The bounding box of the pixels near any of `colours` inside box, or None."""
    left, top, right, bottom = box
    region = image.crop(box)
    xs, ys = [], []
    for i, p in enumerate(region.getdata()):
        if any(harness.near(p, c, tolerance) for c in colours):
            xs.append(i % region.width)
            ys.append(i // region.width)
    if not xs:
        return None
    return (left + min(xs), top + min(ys), left + max(xs) + 1, top + max(ys) + 1)


def remove(path):
    shutil.rmtree(path, ignore_errors=True)
