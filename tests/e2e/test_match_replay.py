"""Every match leaves a replay: a match against the computer under Xvfb writes
Replays/last.qsr and a dated file, and quelm-play-replay --verify plays it
again to every state hash, and its window plays, pauses and steps it; a
changed byte, another rules version or a pack that plays otherwise is
refused with exit 1; --png draws its frames on SDL's dummy driver. A game
folder whose Replays cannot be written costs one line on standard error and
nothing else. With QUELM_OTHER_COMPILER_BUILD_DIR set (a build of the tool by
the other compiler, scripts/test-stages.sh), that tool verifies the replay
this build's game wrote."""

import glob
import os
import re
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

HEALTH_BAND = 40
TOOL = "quelm-play-replay"
# Where the rules version sits in a replay: after the 8-byte magic and the
# 16-bit format version.
RULES_OFFSET = 10


def in_match(shot):
    w = shot.width
    return (harness.count_colour(shot, (0, 0, w, shot.height), harness.TITLE_COLOUR, 8) == 0 and
            harness.count_colour(shot, (0, 0, w // 3, HEALTH_BAND), harness.HEALTH_COLOUR, 8) > 20)


def play_a_match(session, seconds):
    """Start Game, then fighter 1 steered about for a while, then QUIT."""
    session.start_game()
    session.wait_for_window()
    _, _, w, h = session.geometry()
    check(harness.wait_until(lambda: harness.count_colour(
        session.client_shot(), (0, 0, w, h), harness.TITLE_COLOUR, 8) > 20, 15),
        "the menu is drawn")
    session.key("Return")
    check(harness.wait_until(lambda: in_match(session.client_shot()), 10) is not None,
          "Start Game leads to the match")
    end = time.time() + seconds
    keys = ["d", "w", "a", "s", "f", "g"]
    i = 0
    while time.time() < end:
        session.key(keys[i % len(keys)], hold=0.2, after=0.05)
        i += 1
    session.key("Escape", after=0)
    code = session.wait_exit(10)
    check(code == 0, "the QUIT key ends the program with 0 (got %s)" % code)


def verify(path, tool=None, extra=()):
    return harness.run([tool or harness.binary(TOOL), "--verify"] + list(extra) + [path], timeout=120)


def test():
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "computer")
        with harness.Session(folder) as session:
            play_a_match(session, 4.0)
            errors = session.stderr_text()
        check("REPLAY" not in errors, "no replay line on standard error: %r" % errors)
        replays = os.path.join(folder, "Replays")
        last = os.path.join(replays, "last.qsr")
        dated = glob.glob(os.path.join(replays, "match-*.qsr"))
        check(os.path.isfile(last), "the match left Replays/last.qsr")
        check(len(dated) == 1, "and one dated replay beside it (%s)" % dated)
        with open(last, "rb") as f:
            recorded = f.read()
        with open(dated[0], "rb") as f:
            check(f.read() == recorded, "the dated replay is the same match as last.qsr")

        result = verify(last)
        check(result.returncode == 0, "--verify accepts the replay (%d: %s %s)"
              % (result.returncode, result.stdout, result.stderr))
        check("state hashes held" in result.stdout and "quit" in result.stdout,
              "--verify says what it checked: %r" % result.stdout)
        steps = int(result.stdout.split(": ")[1].split(" ")[0])
        check(steps >= 3 * 60, "the replay holds the seconds played (%d steps)" % steps)

        # From another folder: the game folder is the one above Replays.
        result = harness.run([harness.binary(TOOL), "--verify", last], timeout=120)
        check(result.returncode == 0, "the tool finds the packs beside Replays (%s)" % result.stderr)

        other = os.environ.get("QUELM_OTHER_COMPILER_BUILD_DIR")
        if other:
            result = verify(last, tool=os.path.join(other, TOOL))
            check(result.returncode == 0, "the other compiler's build of the tool plays this "
                  "build's replay to every hash (%d: %s)" % (result.returncode, result.stderr))

        def tampered(name, change):
            data = bytearray(recorded)
            change(data)
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(bytes(data))
            return verify(path, extra=["--game", folder])

        def bump_rules(data):
            data[RULES_OFFSET] ^= 0x40

        result = tampered("rules.qsr", bump_rules)
        check(result.returncode == 1 and "made by another version" in result.stderr,
              "another rules version is refused as another version's (%d: %s)"
              % (result.returncode, result.stderr))

        # A byte in the middle changed: an input, a hash or a record's frame.
        result = tampered("changed.qsr", lambda d: d.__setitem__(len(d) // 2, d[len(d) // 2] ^ 0x01))
        check(result.returncode == 1 and result.stderr.strip() != "",
              "a changed byte is refused with a reason (%d: %r)" % (result.returncode, result.stderr))
        result = tampered("cut.qsr", lambda d: d.__delitem__(slice(20, None)))
        check(result.returncode == 1 and "cut short" in result.stderr,
              "a file cut in its header is refused (%d: %r)" % (result.returncode, result.stderr))

        frames = os.path.join(folder, "frames")
        result = harness.run([harness.binary(TOOL), "--png", frames, "--every", "60", last], timeout=120)
        pictures = sorted(glob.glob(os.path.join(frames, "frame-*.png")))
        check(result.returncode == 0 and len(pictures) == steps // 60 + 1,
              "--png writes one picture per second of the match (%d: %d pictures, %s)"
              % (result.returncode, len(pictures), result.stderr))

        # The window: the match plays, Space holds it still, Home starts over.
        with harness.Session(folder) as session:
            session.stdout_file = open(session.stdout_path, "wb")
            session.stderr_file = open(session.stderr_path, "wb")
            session.game = subprocess.Popen([harness.binary(TOOL), last], env=session.env(),
                                            stdout=session.stdout_file, stderr=session.stderr_file)
            session.wait_for_window()
            shot = harness.shot_when(session, in_match, timeout=10, what="the replay drawn")
            check(in_match(shot), "the window draws the match with its health numbers")
            session.key("space")
            time.sleep(0.3)
            held = session.client_shot()
            time.sleep(0.5)
            check(harness.difference(held, session.client_shot()) == 0,
                  "paused, the picture holds still")
            session.key("Right")
            stepped = harness.shot_when(session, lambda s: harness.difference(held, s) > 0, timeout=5,
                                        what="a step")
            check(harness.difference(held, stepped) > 0, "Right steps the paused match on")
            for key in ("Up", "Up", "Down", "Home", "Left", "space"):
                session.key(key)
            check(session.running(), "the keys leave the replay playing")
            session.key("Escape", after=0)
            code = session.wait_exit(10)
            check(code == 0, "Escape ends the replay with 0 (got %s)" % code)

        last_copy = os.path.join(folder, "recorded.qsr")

        # A Replays folder nobody may write: the match is played all the same.
        for name in os.listdir(replays):
            os.remove(os.path.join(replays, name))
        os.chmod(replays, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP)
        try:
            with harness.Session(folder) as session:
                play_a_match(session, 1.0)
                errors = session.stderr_text()
        finally:
            os.chmod(replays, stat.S_IRWXU)
        lines = [line for line in errors.splitlines() if line.startswith("REPLAY")]
        check(len(lines) == 1 and "not recorded" in lines[0],
              "an unwritable folder is one line on standard error (%r)" % errors)
        check(os.listdir(replays) == [], "and nothing lands in it")

        # A pack of the same name that plays otherwise: another version's.
        with open(last_copy, "wb") as f:
            f.write(recorded)
        pack = harness.ini_value(harness.read_ini_lines(folder), "PLAYER1").strip('"')
        ini = os.path.join(folder, "Characters", pack, "player.ini")
        with open(ini, "rb") as f:
            text = f.read()
        changed = re.sub(rb"(SPEED\s*=\s*[0-9]*\.[0-9]+)", rb"\g<1>7", text, count=1)
        check(changed != text, "the pack's player.ini has a SPEED to change")
        with open(ini, "wb") as f:
            f.write(changed)
        result = verify(last_copy, extra=["--game", folder])
        check(result.returncode == 1 and "made by another version" in result.stderr and pack in result.stderr,
              "a pack whose clips are timed otherwise is another version's (%d: %r)"
              % (result.returncode, result.stderr))
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
