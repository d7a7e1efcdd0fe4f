"""The Windows build from its zip, under Wine, beside the Linux build:

- started from another working directory, it plays in the game folder beside
  the program (the zip install);
- its menu is the Linux build's picture: the same pixels outside the text,
  the same rows in the same colours, each line's ink within a few pixels of
  the Linux line's (the Windows SDL_ttf lays out without HarfBuzz, so a
  kerned pair such as "Pl" may sit a pixel apart);
- the same key presses (sound switched on, Save Settings) write a quelm.ini
  byte for byte the Linux build's;
- Start Game plays a match against the computer, which Escape ends;
- that match's replay plays to every state hash in the Linux build's replay
  player, and a match the Linux build recorded plays to every hash in the
  zip's quelm-play-replay.exe: both builds step the same match.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_harness as wh  # noqa: E402
import net_harness as net  # noqa: E402
from wine_harness import harness, check  # noqa: E402

INK = (harness.TITLE_COLOUR, harness.SELECTED_COLOUR, harness.ROW_COLOUR)


def bands(height):
    t = harness.menu_top(height)
    yield "title", (t + 45, t + 81)
    for k in range(1, 9):
        top = t + 105 + harness.ROW_SPACING * (k - 1)
        yield "row %d" % k, (top, top + harness.ROW_SPACING)


def compare_menus(windows, linux):
    check(windows.size == linux.size, "both menus are %sx%s" % linux.size)
    w, h = linux.size
    covered = set()
    for name, (top, bottom) in bands(h):
        covered.update(range(top, bottom))
        box = (0, top, w, bottom)
        a, b = wh.ink_box(windows, box, INK), wh.ink_box(linux, box, INK)
        check((a is None) == (b is None), "%s: drawn on both or neither (%s, %s)" % (name, a, b))
        if a is None:
            continue
        check(all(abs(x - y) <= 3 for x, y in zip(a, b)),
              "%s: the line's ink within 3 pixels of the Linux line's (%s, %s)" % (name, a, b))
        colours = [c for c in INK if harness.count_colour(linux, box, c, 8) > 20]
        for colour in colours:
            check(harness.count_colour(windows, box, colour, 8) > 20,
                  "%s: drawn in %s as on Linux" % (name, colour))
    outside = [y for y in range(h) if y not in covered]
    differing = sum(harness.difference(windows, linux, (0, y, w, y + 1)) for y in outside)
    check(differing == 0, "outside the text lines both pictures are the same (%d pixels differ)"
          % differing)


def flip_sound_and_save(session, ini):
    """Sound screen, one flip, back, Save Settings; returns the file's bytes."""
    for _ in range(3):
        session.key("Down")
    session.key("Return")
    session.key("Return")
    session.key("Escape")
    for _ in range(6):
        session.key("Down")
    before = os.stat(ini).st_mtime_ns
    session.key("Return")
    check(harness.wait_until(lambda: os.stat(ini).st_mtime_ns != before, 10),
          "Save Settings writes %s" % ini)
    time.sleep(0.3)
    with open(ini, "rb") as f:
        return f.read()


def windows_path(path):
    """A Linux path as a program under Wine names it (Wine's Z: is /)."""
    return "Z:" + path.replace("/", "\\")


def replays_play_on_both(windows_folder, linux_folder):
    windows_replay = os.path.join(windows_folder, "Replays", "last.qsr")
    check(os.path.isfile(windows_replay), "the Windows match left Replays\\last.qsr")
    result = subprocess.run([harness.binary("quelm-play-replay"), "--verify", windows_replay],
                            capture_output=True, text=True, timeout=harness.scaled(60))
    check(result.returncode == 0, "the Linux replay player plays the Windows match to every hash "
          "(%d: %s%s)" % (result.returncode, result.stdout, result.stderr))

    result = subprocess.run([harness.binary("quelm-record-match"), linux_folder, "1"],
                            capture_output=True, text=True, timeout=harness.scaled(60))
    check(result.returncode == 0, "the Linux build records a minute's match (%s)" % result.stderr)
    # Beside the Windows game's packs, where its player looks for them.
    from_linux = os.path.join(windows_folder, "Replays", "from-linux.qsr")
    shutil.copyfile(os.path.join(linux_folder, "Replays", "last.qsr"), from_linux)
    player = os.path.join(windows_folder, "quelm-play-replay.exe")
    # Verifying needs no display (the game's one has gone with its session).
    quiet = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    result = wh.wine([player, "--verify", windows_path(from_linux)], timeout=harness.scaled(120),
                     env=quiet)
    out = (result.stdout + result.stderr).decode(errors="replace")
    check(result.returncode == 0, "the Windows replay player plays the Linux match to every hash "
          "(%d: %s)" % (result.returncode, out))
    check("3600 steps" in out and "61 state hashes held" in out,
          "all of the minute, every hash (%s)" % out.strip())
    result = wh.wine([player, "--png", windows_path(windows_folder), windows_path(from_linux)],
                     timeout=harness.scaled(60), env=quiet)
    check(result.returncode == 2, "the Windows player has no PNG output and says so (%d)"
          % result.returncode)


def test():
    wh.require_linux_build()
    unpacked = tempfile.mkdtemp(prefix="quelm-zip-")
    elsewhere = tempfile.mkdtemp(prefix="quelm-cwd-")
    linux_folder = harness.make_run_folder()
    try:
        game_folder = wh.unzip_game(unpacked)
        for folder in (game_folder, linux_folder):
            harness.quiet_local_settings(folder, "")
        with open(harness.ini_path(linux_folder), "rb") as f:
            original = f.read()
        with open(harness.ini_path(game_folder), "rb") as f:
            check(f.read() == original, "the zip's quelm.ini is the Linux demo content's")

        program = os.path.join(game_folder, "quelm-skydrift.exe")
        with wh.WineSession(elsewhere, 800, 600, program=program) as win, \
                harness.Session(linux_folder, 800, 600) as lin:
            os.environ["DISPLAY"] = win.display
            win.start_game()
            windows_menu = wh.menu_drawn(win)
            os.environ["DISPLAY"] = lin.display
            lin.start_game()
            linux_menu = wh.menu_drawn(lin)
            compare_menus(windows_menu, linux_menu)

            os.environ["DISPLAY"] = win.display
            saved_windows = flip_sound_and_save(win, harness.ini_path(game_folder))
            os.environ["DISPLAY"] = lin.display
            saved_linux = flip_sound_and_save(lin, harness.ini_path(linux_folder))
            check(saved_windows != original, "the saved file has the change")
            check(saved_windows == saved_linux,
                  "Save Settings on Windows writes the Linux build's bytes (%d and %d bytes)"
                  % (len(saved_windows), len(saved_linux)))
            stray = set(os.listdir(elsewhere)) - {"game-stderr.txt", "game-stdout.txt"}
            check(not stray, "nothing is written where it was started from (%s)" % sorted(stray))
            lin.key("Escape", after=0)
            check(lin.wait_exit(10) == 0, "the Linux game ends from its menu")

            # A match against the computer: both health numbers, and it moves.
            os.environ["DISPLAY"] = win.display
            win.key("Return")
            first = net.wait_for_match(win, 20)
            time.sleep(1.0)
            later = win.client_shot()
            check(harness.difference(first, later) > 100, "the match goes on: the picture moves")
            check(net.still_running(win), "the Windows game plays on")
            win.key("Escape", after=0)
            check(win.wait_exit(15) == 0, "Escape ends the Windows game with 0")
        replays_play_on_both(game_folder, linux_folder)
    finally:
        for folder in (unpacked, elsewhere, linux_folder):
            wh.remove(folder)


if __name__ == "__main__":
    harness.main(test)
