"""Broken content in the run folder never crashes the game. With no display
(SDL's dummy video driver) every box goes to standard error as "CAPTION: text":
a fatal case shows its box (or nothing) and ends with exit code 0 on its own;
a case the game can live with reaches the menu, which ends with exit code 0 on
SIGINT."""

import os
import random
import shutil
import signal
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

CORRUPT_PLAYER = 'ERROR: The player file is corrupted ("player.ini")'
UNREADABLE_PLAYER = 'ERROR: The player description file could not be opened ("player.ini")'
NO_SCENE = "ERROR: Could not initialize scene geometry"
NO_BACKGROUND_SOUND = "ERROR: Could not find background sound file - it will be disabled"


def random_bytes(size, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(size))


def bmp_header(width, height):
    """A 24-bit BMP claiming the sides given, with no pixels."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info), 0, 0, 14 + len(info)) + info


def dds_header(width, height):
    """A DXT5 DDS header with no blocks after it."""
    head = struct.pack("<4sIIII", b"DDS ", 124, 0x1007, height, width) + bytes(56)
    pixel_format = struct.pack("<II4sIIIII", 32, 0x4, b"DXT5", 0, 0, 0, 0, 0)
    return head + pixel_format + bytes(128 - len(head) - len(pixel_format))


def regression_input(harness_name, name):
    """An input that once broke a fuzz harness (tests/fuzz_regressions)."""
    source = os.environ.get("QUELM_SOURCE_DIR") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with open(os.path.join(source, "tests", "fuzz_regressions", harness_name, name), "rb") as f:
        return f.read()


def write(folder, relative, data):
    path = os.path.join(folder, *relative.split("/"))
    with open(path, "wb") as f:
        f.write(data)


def remove(folder, relative):
    os.remove(os.path.join(folder, *relative.split("/")))


def half(folder, relative):
    path = os.path.join(folder, *relative.split("/"))
    with open(path, "rb") as f:
        data = f.read()
    write(folder, relative, data[:len(data) // 2])


def env(stats_file=None):
    e = dict(os.environ)
    e.pop("DISPLAY", None)
    e.pop("WAYLAND_DISPLAY", None)
    e["SDL_VIDEODRIVER"] = "dummy"
    e["SDL_AUDIODRIVER"] = "dummy"
    e.pop("QUELM_STATS_FILE", None)
    if stats_file:
        e["QUELM_STATS_FILE"] = stats_file
    return e


def frames_shown(stats_file):
    """The frames the game has presented, from its statistics file (written at
    the first present): 0 before any."""
    try:
        with open(stats_file) as f:
            for line in f:
                if line.startswith("frames="):
                    return int(line.split("=", 1)[1])
    except (OSError, ValueError):
        pass
    return 0


def player1(folder):
    return harness.ini_value(harness.read_ini_lines(folder), "PLAYER1").strip('"')


def character_file(folder, name):
    return "Characters/%s/%s" % (player1(folder), name)


def first_texture(folder):
    """A texture file of fighter 1's character."""
    directory = os.path.join(folder, "Characters", player1(folder))
    return character_file(folder, sorted(n for n in os.listdir(directory) if n.endswith(".dds"))[0])


def first_sound(folder):
    directory = os.path.join(folder, "Characters", player1(folder))
    return character_file(folder, sorted(n for n in os.listdir(directory) if n.endswith(".wav"))[0])


# (what, how to break the folder, PLAYSOUND, the box expected or None for no box)
FATAL = [
    ("fighter 1's player.ini of random bytes",
     lambda f: write(f, character_file(f, "player.ini"), random_bytes(3000, 1)), "no",
     CORRUPT_PLAYER),
    ("fighter 1's player.ini cut in half",
     lambda f: half(f, character_file(f, "player.ini")), "no", None),
    ("fighter 1's player.ini missing",
     lambda f: remove(f, character_file(f, "player.ini")), "no", UNREADABLE_PLAYER),
    ("fighter 1's character folder missing",
     lambda f: shutil.rmtree(os.path.join(f, "Characters", player1(f))), "no", UNREADABLE_PLAYER),
    ("a sound of fighter 1 of random bytes",
     lambda f: write(f, first_sound(f), random_bytes(5000, 2)), "yes", CORRUPT_PLAYER),
    ("a sound of fighter 1 empty",
     lambda f: write(f, first_sound(f), b""), "yes", CORRUPT_PLAYER),
    ("Media/roundsmooth.dds missing", lambda f: remove(f, "Media/roundsmooth.dds"), "no", ""),
    ("Media/roundsmooth.dds cut in half", lambda f: half(f, "Media/roundsmooth.dds"), "no", ""),
    ("Media/roundsmooth.dds claiming 65535 x 65535",
     lambda f: write(f, "Media/roundsmooth.dds", dds_header(65535, 65535)), "no", ""),
    ("the background missing", lambda f: remove(f, "background.bmp"), "no", NO_SCENE),
    ("the background a text",
     lambda f: write(f, "background.bmp", b"this is not a picture\r\n"), "no", NO_SCENE),
    ("the background cut in half", lambda f: half(f, "background.bmp"), "no", NO_SCENE),
    ("the background a BMP of 30000 x 30000 with no pixels",
     lambda f: write(f, "background.bmp", bmp_header(30000, 30000)), "no", NO_SCENE),
]

# Found by fuzzing; last, so that a hang does not hide the other cases.
# A PNG whose chunk runs past the end of the file made the decoder loop for ever.
FOUND_BY_FUZZING = [
    ("the background a PNG cut inside a chunk",
     lambda f: write(f, "background.bmp", regression_input("fuzz_image", "png_chunk_past_end_hang")),
     "no", NO_SCENE),
]

# (what, how to break the folder, PLAYSOUND, the box expected or None)
LIVABLE = [
    ("a texture of fighter 1 of random bytes",
     lambda f: write(f, first_texture(f), random_bytes(4224, 3)), "no", None),
    ("a texture of fighter 1 claiming 65535 x 65535",
     lambda f: write(f, first_texture(f), dds_header(65535, 65535)), "no", None),
    ("the background sound of random bytes",
     lambda f: write(f, "Media/strider.wav", random_bytes(8000, 4)), "yes", NO_BACKGROUND_SOUND),
]


def boxes(stderr):
    """The lines of standard error that are boxes: "CAPTION: text"."""
    return [line for line in stderr.splitlines() if line.startswith("ERROR: ")]


def prepare(break_folder, play_sound):
    folder = harness.make_run_folder()
    harness.set_ini(folder, PLAYSOUND=play_sound, PLAYMODE="")
    break_folder(folder)
    return folder


def run_fatal(what, break_folder, play_sound, expected):
    folder = prepare(break_folder, play_sound)
    try:
        try:
            result = subprocess.run([harness.binary("quelm-skydrift")], cwd=folder, env=env(),
                                    capture_output=True, timeout=harness.scaled(20))
        except subprocess.TimeoutExpired:
            check(False, "%s: the game ends on its own" % what)
        stderr = result.stderr.decode("latin-1")
        check(result.returncode == 0, "%s: exit code 0, no crash (got %d; stderr %r)"
              % (what, result.returncode, stderr[-400:]))
        shown = boxes(stderr)
        if expected == "":
            check(shown == [], "%s: ends with no box (got %r)" % (what, shown))
        elif expected is None:
            check(len(shown) == 1 and shown[0] in (CORRUPT_PLAYER, UNREADABLE_PLAYER),
                  "%s: one character box (got %r)" % (what, shown))
        else:
            check(shown == [expected], "%s: shows %r (got %r)" % (what, expected, shown))
    finally:
        harness.remove_folder(folder)


def run_livable(what, break_folder, play_sound, expected):
    folder = prepare(break_folder, play_sound)
    try:
        stats_file = os.path.join(folder, "frame-stats.txt")
        game = subprocess.Popen([harness.binary("quelm-skydrift")], cwd=folder,
                                env=env(stats_file), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        try:
            # The menu's first frame ends start-up; a fatal case ends before it.
            harness.wait_until(lambda: frames_shown(stats_file) > 0 or game.poll() is not None,
                               10, what="the menu's first frame")
            still_running = game.poll() is None and frames_shown(stats_file) > 0
            if game.poll() is None:
                game.send_signal(signal.SIGINT)
            _, err = game.communicate(timeout=harness.scaled(30))
        finally:
            if game.poll() is None:
                game.kill()
                game.wait()
        stderr = err.decode("latin-1")
        check(still_running, "%s: the game reaches the menu and stays there (it ended: %s; "
              "frames shown %d; %r)" % (what, game.returncode, frames_shown(stats_file),
                                       stderr[-400:]))
        check(game.returncode == 0, "%s: SIGINT ends it with exit code 0 (got %d)"
              % (what, game.returncode))
        shown = boxes(stderr)
        check(shown == ([expected] if expected else []), "%s: boxes %r (got %r)"
              % (what, [expected] if expected else [], shown))
    finally:
        harness.remove_folder(folder)


def test():
    for case in FATAL:
        run_fatal(*case)
    for case in LIVABLE:
        run_livable(*case)
    for case in FOUND_BY_FUZZING:
        run_fatal(*case)


if __name__ == "__main__":
    harness.main(test)
