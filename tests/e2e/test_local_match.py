"""A local match under Xvfb: Start Game leads to a drawn match (background,
both fighters, the red health numbers at the top corners), fighter 1 moves
while its direction key is held, the QUIT key ends the program with 0, and so
does a close request (SIGINT, which SDL turns into a quit)."""

import os
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

HEALTH_BAND = 40  # pixels at the top that hold the health numbers


def background_palette(folder):
    name = harness.ini_value(harness.read_ini_lines(folder), "BACKGROUND").strip('"')
    with Image.open(os.path.join(folder, name)) as picture:
        return set(picture.convert("RGB").getdata())


def foreground(shot, palette, box):
    """(count, mean x, mean y) of the pixels in box whose colour the background lacks.

    Texels are sampled nearest, so every background pixel has a colour of the
    background picture; what else is there was drawn over it."""
    left, top, right, bottom = box
    xs = ys = n = 0
    region = shot.crop(box)
    for i, p in enumerate(region.getdata()):
        if p not in palette:
            n += 1
            xs += left + i % region.width
            ys += top + i // region.width
    return (n, xs / n if n else None, ys / n if n else None)


def in_match(shot):
    w = shot.width
    return (harness.count_colour(shot, (0, 0, w, shot.height), harness.TITLE_COLOUR, 8) == 0 and
            harness.count_colour(shot, (0, 0, w // 3, HEALTH_BAND), harness.HEALTH_COLOUR, 8) > 20 and
            harness.count_colour(shot, (2 * w // 3, 0, w, HEALTH_BAND), harness.HEALTH_COLOUR, 8) > 20)


def start_match(session):
    session.start_game()
    session.wait_for_window()
    _, _, w, h = session.geometry()
    check(harness.wait_until(lambda: harness.count_colour(
        session.client_shot(), (0, 0, w, h), harness.TITLE_COLOUR, 8) > 20, 15),
        "the menu is drawn")
    session.key("Return")
    shot = harness.wait_until(lambda: (lambda s: s if in_match(s) else None)(session.client_shot()),
                              10)
    check(shot is not None, "Start Game leads to the match: menu gone, red health numbers "
          "in the top-left and top-right corners")
    return shot


def test():
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "local")
        # No scrolling and no rising obstacles: only the fighters change the picture.
        harness.set_ini(folder, GRAVITY="0.000000")
        palette = background_palette(folder)
        with harness.Session(folder) as session:
            shot = start_match(session)
            w, h = shot.width, shot.height
            total = w * (h - HEALTH_BAND)
            fg_all = foreground(shot, palette, (0, HEALTH_BAND, w, h))[0]
            check(fg_all < total * 0.5, "the background picture fills the window "
                  "(%d of %d pixels are something else)" % (fg_all, total))
            left = (0, HEALTH_BAND, w // 2, h)
            right = (w // 2, HEALTH_BAND, w, h)
            f1 = foreground(shot, palette, left)
            f2 = foreground(shot, palette, right)
            check(f1[0] > 200, "fighter 1 is drawn in the left half (%d pixels)" % f1[0])
            check(f2[0] > 200, "fighter 2 is drawn in the right half (%d pixels)" % f2[0])

            time.sleep(0.4)  # a while without keys, watched
            still = foreground(session.client_shot(), palette, left)
            check(abs(still[2] - f1[2]) < 10, "without keys fighter 1 stays (y %.0f, then %.0f)"
                  % (f1[2], still[2]))

            session.key("w", hold=0.12)
            moved = harness.wait_until(lambda: (lambda m: m if m[0] > 200 and m[2] < f1[2] - 40
                                                else None)(
                foreground(session.client_shot(), palette, left)), 5, what="fighter 1 to rise")
            moved = moved or foreground(session.last_shot, palette, left)
            check(moved[0] > 200 and moved[2] < f1[2] - 40,
                  "holding W moves fighter 1 up (y %.0f, then %.0f)" % (f1[2], moved[2] or -1))
            other = foreground(session.client_shot(), palette, right)
            check(abs(other[2] - f2[2]) < 20, "fighter 2 stays where it was (y %.0f, then %.0f)"
                  % (f2[2], other[2]))

            session.key("Escape", after=0)
            code = session.wait_exit(10)
            check(code == 0, "the QUIT key (Escape) ends the program with 0 (got %s)" % code)

            start_match(session)
            session.interrupt()
            code = session.wait_exit(10)
            check(code == 0, "SIGINT during the match ends the program with 0 (got %s)" % code)

            start_match(session)
            session.close_window()
            code = session.wait_exit(10)
            check(code == 0, "the close button during the match ends the program with 0 (got %s)"
                  % code)
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
