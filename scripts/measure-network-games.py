#!/usr/bin/python3
"""How smoothly the remote fighter moves between two real games: the figures
of BM_RemoteSmoothness (bench/bench_remote_smoothness.cpp), read off the
screens of two running games instead of from the game's code.

A server game (the watcher) and a client game (the mover) run on two Xvfb
displays that keep their screens in files (-fbdir), so both can be read at
any moment in a few milliseconds. The client connects through the test relay
(tests/e2e/relay.py), which delays each direction by half the round trip plus
0 to 10 ms of jitter. The mover's player taps its direction keys as the
benchmark's player does. On a black background the mover's fighter is a red
block (the same either way round) and the watcher's is wholly transparent,
so each screen shows one thing: the mover's fighter 1, where it truly is,
and the watcher's fighter 2, where it is drawn. Where the window edge or the
health numbers cut the block, its place comes from the edge left whole.

Every few milliseconds both screens are read together. The old drawing,
where the last position put fighter 2, is the last position the relay
handed the watcher. The first two seconds, both fighters still, give the
block's size on each screen. The largest jump is the 99th percentile of the
moves between two readings that differ (a reading now and then catches a
screen half copied), against the same of the true place; the mean error is
the mean distance to the true place. Each figure is the median of a few
games.

  scripts/measure-network-games.py [round trips in ms, default 0 40 100 200]

(about two minutes a round trip; $QUELM_BUILD_DIR or build/ holds the game;
$QUELM_GAMES sets the games a round trip, 3 by default)
"""

import mmap
import os
import random
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
os.environ.setdefault("QUELM_BUILD_DIR", os.path.join(ROOT, "build"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402
import net_harness as net  # noqa: E402
from relay import CLIENT_TO_SERVER, Relay  # noqa: E402

from PIL import Image  # noqa: E402

WINDOW = (640, 480)
STILL_SECONDS = 2.0    # both fighters still: the box offset
MOVING_SECONDS = 25.0  # the mover's player taps
SAMPLE_SECONDS = 0.003
HEALTH_ROWS = 40       # the top rows hold the health numbers
MIN_PIXELS_ROWS = 10   # a fighter is at least this many rows high
KEYS = {"up": "w", "down": "s", "left": "a", "right": "d"}  # the demo's PLAYER1 keys

class FramebufferSession(harness.Session):
    """A harness session whose Xvfb keeps its screen in a file."""

    def start_display(self):
        self.fbdir = os.path.join(self.folder, "framebuffer")
        os.makedirs(self.fbdir, exist_ok=True)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset",
             "-fbdir", self.fbdir],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise harness.TestFailure("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display


RED_TABLE = bytes(0 if v < 96 else 1 for v in range(256))


class Screen:
    """The game window's client area in an Xvfb screen file (XWD, 32 bits a
    pixel, blue green red pad), and where the red block stands in it."""

    def __init__(self, session):
        x, y, w, h = net.on(session).geometry()
        self.file = open(os.path.join(session.fbdir, "Xvfb_screen0"), "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        header = struct.unpack(">25I", self.map[:100])
        header_size, order, bits, line, colours = header[0], header[7], header[11], header[12], header[19]
        if bits != 32 or order != 0:
            raise harness.TestFailure("the screen file is not 32-bit blue-green-red")
        self.line = line
        self.origin = header_size + 12 * colours + y * line + 4 * x
        self.width, self.height = w, h
        self.half = None  # the block's half size in pixels, once calibrated

    def box(self):
        """(left, right, top, bottom) of the red pixels below the health
        numbers, in pixels, or None."""
        top = bottom = None
        lo, hi = self.width, -1
        for row in range(HEALTH_ROWS, self.height):
            at = self.origin + row * self.line + 2  # the red byte of the first pixel
            red = self.map[at:at + 4 * self.width:4].translate(RED_TABLE)
            stripped = red.lstrip(b"\0")
            if not stripped:
                continue
            top = row if top is None else top
            bottom = row
            lo = min(lo, self.width - len(stripped))
            hi = max(hi, len(red.rstrip(b"\0")) - 1)
        if top is None or bottom - top + 1 < MIN_PIXELS_ROWS:
            return None
        return (lo, hi, top, bottom)

    def place(self, box):
        """The block's place in play units from its box: the box's centre,
        or an edge and the half size where the window or the health numbers
        cut the block."""
        if box is None or self.half is None:
            return None
        left, right, top, bottom = box
        half_w, half_h = self.half
        if left > 0 and right < self.width - 1:
            cx = (left + right + 1) / 2.0
        elif left > 0:
            cx = left + half_w
        else:
            cx = right + 1 - half_w
        if top > HEALTH_ROWS and bottom < self.height - 1:
            cy = (top + bottom + 1) / 2.0
        elif top > HEALTH_ROWS:
            cy = top + half_h
        else:
            cy = bottom + 1 - half_h
        return (cx / self.width * 2.0 - 1.0, 1.0 - cy / self.height * 2.0)


class RecordingRelay(Relay):
    """The test relay, keeping each position it hands the watcher and when."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.pending = b""
        self.positions = []  # (time.monotonic(), x, y) as the mover sent them

    def _forward(self, target, direction, data):
        if direction == CLIENT_TO_SERVER:
            now = time.monotonic()
            self.pending += data
            while len(self.pending) >= 4:
                length, count = struct.unpack_from("<hh", self.pending)
                if length < 4 or len(self.pending) < length:
                    break
                message, self.pending = self.pending[:length], self.pending[length:]
                self._positions(message, count, now)
        return super()._forward(target, direction, data)

    def _positions(self, message, count, now):
        at = 4
        for _ in range(count):
            if at >= len(message):
                return
            kind = message[at]
            if kind in (1, 4, 16):
                (size,) = struct.unpack_from("<h", message, at + 1)
                at += max(size, 3)
            elif kind == 8:
                x, y = struct.unpack_from("<ff", message, at + 1)
                with self.lock:
                    self.positions.append((now, x, y))
                at += 9
            elif kind in (2, 32):
                at += 2
            else:
                return


def flat_background(folder):
    Image.new("RGB", (64, 64), (0, 0, 0)).save(os.path.join(folder, "black.bmp"), "BMP")
    harness.set_ini(folder, BACKGROUND='"black.bmp"', SCREEN_SIZE="%dx%d" % WINDOW,
                    SCREEN_START="0x0")


def write_dds(picture, path):
    """An uncompressed 32-bit DDS (the game reads it as any DDS)."""
    w, h = picture.size
    header = struct.pack("<4s7I44x", b"DDS ", 124, 0x100F, h, w, 4 * w, 0, 0)
    pixel_format = struct.pack("<2I4s5I", 32, 0x41, b"\0\0\0\0", 32,
                               0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + pixel_format + caps + picture.tobytes("raw", "BGRA"))


def add_character(folder, name, picture):
    """A copy of Ken named `name` whose every picture is `picture(size)`."""
    source = os.path.join(folder, "Characters", "Ken")
    target = os.path.join(folder, "Characters", name)
    os.makedirs(target, exist_ok=True)
    for file in os.listdir(source):
        if file.lower().endswith(".dds"):
            with Image.open(os.path.join(source, file)) as original:
                size = original.size
            write_dds(picture(size), os.path.join(target, file))
        else:
            with open(os.path.join(source, file), "rb") as f, \
                    open(os.path.join(target, file), "wb") as g:
                g.write(f.read())


def block(size):
    """A red block in the middle half of the picture: the same either way
    round, so its box's centre is its place whichever way it faces."""
    w, h = size
    picture = Image.new("RGBA", size, (0, 0, 0, 0))
    picture.paste((255, 0, 0, 255), (w // 4, h // 4, w - w // 4, h - h // 4))
    return picture


def add_characters(folder):
    # "Block" for the mover; "Ghost", wholly transparent, for the watcher,
    # whose fighter then shows on neither screen.
    add_character(folder, "Block", block)
    add_character(folder, "Ghost", lambda size: Image.new("RGBA", size, (0, 0, 0, 0)))


class Player:
    """Taps the mover's direction keys as the benchmark's player does: every
    0.4 to 1.2 s a tap of one or two frames in a random direction, against
    the motion when it is faster than 1.2 units/s. The walls do the rest."""

    def __init__(self, session, seed):
        self.env = dict(os.environ, DISPLAY=session.display)
        self.random = random.Random(seed)
        self.next_tap = time.monotonic() + 0.5
        self.history = []  # (time, place) of the mover, for its velocity

    def tap(self, key, frames):
        # One xdotool for both, so that the release never comes first.
        held = "%.3f" % (0.010 if frames == 1 else 0.026)
        subprocess.Popen(["xdotool", "keydown", KEYS[key], "sleep", held, "keyup", KEYS[key]],
                         env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def act(self, now, place):
        if place is not None:
            self.history.append((now, place))
            while self.history and now - self.history[0][0] > 0.1:
                self.history.pop(0)
        if now < self.next_tap or len(self.history) < 2:
            return
        (t0, (x0, y0)), (t1, (x, y)) = self.history[0], self.history[-1]
        if t1 - t0 < 0.05:
            return
        vx, vy = (x - x0) / (t1 - t0), (y - y0) / (t1 - t0)
        key = self.random.choice(list(KEYS))
        if abs(vx) > 1.2:
            key = "left" if vx > 0 else "right"
        if abs(vy) > 1.2:
            key = "down" if vy > 0 else "up"
        self.tap(key, self.random.choice((1, 2)))
        self.next_tap = now + self.random.uniform(0.4, 1.2)


def measure(round_trip_ms, seed):
    port = net.free_port()
    folders = []
    try:
        watcher_folder = net.network_folder("server", port, "Ghost", "watch")
        folders.append(watcher_folder)
        flat_background(watcher_folder)
        add_characters(watcher_folder)
        delay = round_trip_ms / 2000.0
        with RecordingRelay(port, lifetime=120, delay=delay, jitter=0.010, seed=seed) as relay:
            mover_folder = net.network_folder("client", relay.port, "Block", "move")
            folders.append(mover_folder)
            flat_background(mover_folder)
            add_characters(mover_folder)
            with FramebufferSession(watcher_folder, *WINDOW) as watcher, \
                    FramebufferSession(mover_folder, *WINDOW) as mover:
                net.start_game(watcher)
                net.wait_for_match(watcher)
                net.start_game(mover)
                net.wait_for_match(mover)
                if not relay.connected.wait(10):
                    raise harness.TestFailure("the client did not reach the server")
                net.on(mover).focus()
                time.sleep(1.0)
                watched, moving = Screen(watcher), Screen(mover)
                player = Player(mover, seed)
                samples = []  # (time, true place, drawn place mirrored)
                start = time.monotonic()
                while True:
                    now = time.monotonic()
                    if now - start > STILL_SECONDS + MOVING_SECONDS:
                        break
                    true = moving.box()
                    drawn = watched.box()
                    read = time.monotonic()
                    if true is not None and drawn is not None:
                        samples.append(((now + read) / 2, true, drawn))
                    if now - start > STILL_SECONDS:
                        if moving.half is None:
                            calibrate(moving, watched, samples, start)
                        player.act(read, moving.place(true))
                    time.sleep(SAMPLE_SECONDS)
                with relay.lock:
                    positions = list(relay.positions)
                alive = net.still_running(watcher) and net.still_running(mover)
        if not alive:
            raise harness.TestFailure("a game ended during the measurement")
        return figures(moving, watched, samples, positions, start)
    finally:
        for folder in folders:
            harness.remove_folder(folder)


def calibrate(moving, watched, samples, start):
    """The block's half size on each screen, from the still start, where the
    window cuts nothing."""
    still = [s for s in samples if start + 0.5 < s[0] < start + STILL_SECONDS]
    if len(still) < 20:
        raise harness.TestFailure("too few readings while still (%d)" % len(still))
    for screen, k in ((moving, 1), (watched, 2)):
        screen.half = (statistics.median((s[k][1] - s[k][0] + 1) / 2.0 for s in still),
                       statistics.median((s[k][3] - s[k][2] + 1) / 2.0 for s in still))


def figures(moving_screen, watched_screen, samples, positions, start):
    def wire_at(t, index):
        while index + 1 < len(positions) and positions[index + 1][0] <= t:
            index += 1
        return index

    def distance(a, b):
        return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5

    def largest_move(places):
        # The 99th percentile of the moves between two readings that differ:
        # a reading now and then catches a screen half copied, and one such
        # would be the largest.
        moves = sorted(distance(a, b) for a, b in zip(places, places[1:]) if a != b)
        return moves[int(0.99 * (len(moves) - 1))] if moves else 0.0

    moving = []  # (time, true place, drawn place mirrored), as the mover sees it
    for t, true_box, drawn_box in samples:
        if t < start + STILL_SECONDS + 0.5:
            continue
        true = moving_screen.place(true_box)
        drawn = watched_screen.place(drawn_box)
        if true is not None and drawn is not None:
            moving.append((t, true, (-drawn[0], drawn[1])))
    if len(moving) < 200 or not positions:
        raise harness.TestFailure("too few readings (%d) or positions (%d)"
                                  % (len(moving), len(positions)))
    old_error = new_error = 0.0
    index = 0
    olds = []
    for t, true, new in moving:
        index = wire_at(t, index)
        old = positions[index][1:]
        olds.append(old)
        old_error += distance(old, true)
        new_error += distance(new, true)
    true_step = largest_move([s[1] for s in moving])
    return {
        "old_jump_x": largest_move(olds) / true_step,
        "new_jump_x": largest_move([s[2] for s in moving]) / true_step,
        "old_error": old_error / len(moving),
        "new_error": new_error / len(moving),
        "readings": len(moving) / (moving[-1][0] - moving[0][0]),
    }


def main():
    round_trips = [int(a) for a in sys.argv[1:]] or [0, 40, 100, 200]
    games = int(os.environ.get("QUELM_GAMES", "3"))
    print("Two real games through the relay, median of %d games of %.0f s of taps:\n"
          % (games, MOVING_SECONDS))
    print("| round trip | largest jump, old | largest jump, new | mean error, old | mean error, new |")
    print("|---|---|---|---|---|")
    for n, rtt in enumerate(round_trips):
        runs = [measure(rtt, seed=11 + 7 * n + k) for k in range(games)]
        f = {key: statistics.median(r[key] for r in runs) for key in runs[0]}
        print("| %d ms | %.1fx | %.1fx | %.3f | %.3f |" % (
            rtt, f["old_jump_x"], f["new_jump_x"], f["old_error"], f["new_error"]), flush=True)


if __name__ == "__main__":
    main()
