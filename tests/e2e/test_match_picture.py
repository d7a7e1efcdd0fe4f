"""A match frame of the real program under Xvfb is, pixel for pixel, the
picture that scaling every quad on every draw gives (the way the game drew
before it kept its pictures at their drawn size), and so is the same frame in
a window resized to twice its size.

The frame is made reproducible: two players at one keyboard, nobody at the
keys and GRAVITY 0, so that nothing moves (the sky does not scroll, obstacles
stay below the view, both fighters stand where the match puts them). Only the
standing frame each fighter shows changes with time, so
quelm-draw-plain-scene draws the plain picture for every pair of standing
frames, on SDL's dummy video driver, and each frame of the game must be one of
them exactly."""

import os
import subprocess

from PIL import Image

import harness
from harness import check

SMALL = (640, 480)
LARGE = (1280, 960)


def in_match(shot):
    menu = harness.count_colour(shot, (0, 0, shot.width, shot.height), harness.TITLE_COLOUR, 8)
    health = harness.count_colour(shot, (0, 0, shot.width // 3, shot.height // 12),
                                  harness.HEALTH_COLOUR, 8)
    return menu == 0 and health > 20


def differing(a, b):
    """Pixels that are not exactly equal."""
    if a.size != b.size:
        return a.width * a.height
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q)


def resize(session, size):
    harness.run(["xdotool", "windowsize", session.window, str(size[0]), str(size[1])],
                check_rc=True)
    check(harness.wait_until(lambda: tuple(session.geometry()[2:]) == size, 5),
          "the window is resized to %dx%d" % size)


def test():
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "local")
        harness.set_ini(folder, GRAVITY="0.000000")
        made = subprocess.run([harness.binary("quelm-draw-plain-scene"), folder,
                               os.path.join(folder, "plain")],
                              capture_output=True, text=True, timeout=60)
        check(made.returncode == 0, "the plain pictures are drawn (%s)" % made.stderr.strip())
        plain = {os.path.basename(name): Image.open(name).convert("RGB")
                 for name in made.stdout.split()}
        check(len(plain) >= 1, "there is a plain picture to compare with")

        with harness.Session(folder, 1600, 1200) as session:  # room for the larger window
            session.start_game()
            session.wait_for_window()
            check(harness.wait_until(
                lambda: harness.count_colour(session.client_shot(), (0, 0) + SMALL,
                                             harness.TITLE_COLOUR, 8) > 20, 15),
                  "the menu is drawn")
            session.key("Return")
            check(harness.wait_until(lambda: in_match(session.client_shot()), 10),
                  "Start Game leads to the match")
            # Any frame the screen shows is one of the plain pictures, or none is.
            def closest(shot, pictures):
                counts = {name: differing(shot, picture) for name, picture in pictures.items()}
                return min(counts, key=counts.get), counts

            shot = harness.shot_when(session, lambda s: closest(s, plain)[1][closest(s, plain)[0]] == 0, 5)
            best, counts = closest(shot, plain)
            check(counts[best] == 0,
                  "a match frame is the plain picture %s pixel for pixel (pixels differing "
                  "from each: %s)" % (best, counts))

            resize(session, LARGE)
            doubled = {name: picture.resize(LARGE, Image.NEAREST)  # as present stretches it
                       for name, picture in plain.items()}
            big = harness.shot_when(session, lambda s: closest(s, doubled)[1][closest(s, doubled)[0]] == 0, 5)
            best, counts = closest(big, doubled)
            check(counts[best] == 0,
                  "resized to 1280x960, a frame is the plain picture %s at twice its size "
                  "(pixels differing from each: %s)" % (best, counts))

            session.interrupt()
            check(session.wait_exit(10) == 0, "the program ends with 0")
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
