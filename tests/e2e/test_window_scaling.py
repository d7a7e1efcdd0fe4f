"""A resized window under Xvfb: the game starts at SCREEN_SIZE 640x480; set to
1280x960 (as a window manager would on a drag or a maximise) the window shows
the same menu at twice the size, filling the client area; back at 640x480 it
is the picture it was; in a match the background fills the larger window and
the health numbers are twice the size. Run on the game's own renderer choice
and on the accelerated renderer forced."""

import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

SMALL = (640, 480)
LARGE = (1280, 960)
HEALTH_BAND = 40  # pixels at the top of the 640x480 picture that hold the health numbers


def colour_box(image, colour, box=None, tolerance=8):
    """(left, top, right, bottom) of the pixels of about `colour`, right and
    bottom exclusive; None when there are none."""
    left, top, right, bottom = box or (0, 0, image.width, image.height)
    region = image.crop((left, top, right, bottom))
    xs, ys = [], []
    for i, p in enumerate(region.getdata()):
        if harness.near(p, colour, tolerance):
            xs.append(i % region.width)
            ys.append(i // region.width)
    if not xs:
        return None
    return (left + min(xs), top + min(ys), left + max(xs) + 1, top + max(ys) + 1)


def doubled(small, large, slack=2):
    """Whether box `large` is box `small` scaled by two, within slack pixels."""
    return (small is not None and large is not None and
            all(abs(2 * s - l) <= slack for s, l in zip(small, large)))


def unlike_doubled(small, large):
    """Pixels of `large` that differ from `small` stretched to twice its size."""
    stretched = small.resize(large.size, Image.NEAREST)  # as the game stretches
    return harness.difference(stretched, large)


def resize(session, size):
    session.x(["xdotool", "windowsize", session.game_window(), str(size[0]), str(size[1])],
              check_rc=True)
    reached = harness.wait_until(lambda: session.geometry()[2:] == size, 5)
    check(reached, "the window is resized to %dx%d (got %dx%d)"
          % (size + tuple(session.geometry()[2:])))


def shot_of_size(session, size, predicate):
    return harness.shot_when(session, lambda s: s.size == size and predicate(s), 5)


def menu_drawn(shot):
    return harness.count_colour(shot, (0, 0, shot.width, shot.height),
                                harness.TITLE_COLOUR, 8) > 20


def in_match(shot):
    w, band = shot.width, HEALTH_BAND * shot.height // SMALL[1]
    return (not menu_drawn(shot) and
            harness.count_colour(shot, (0, 0, w // 3, band), harness.HEALTH_COLOUR, 8) > 20 and
            harness.count_colour(shot, (2 * w // 3, 0, w, band), harness.HEALTH_COLOUR, 8) > 20)


def health_boxes(shot):
    band = HEALTH_BAND * shot.height // SMALL[1]
    w = shot.width
    return (colour_box(shot, harness.HEALTH_COLOUR, (0, 0, w // 2, band)),
            colour_box(shot, harness.HEALTH_COLOUR, (w // 2, 0, w, band)))


def run_on(renderer):
    print("-- renderer: %s" % (renderer or "the game's choice"), flush=True)
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "local")
        # No scrolling and no rising obstacles: the picture holds still but for the fighters.
        harness.set_ini(folder, GRAVITY="0.000000")
        with harness.Session(folder, 1600, 1200) as session:
            if renderer:
                os.environ["QUELM_RENDERER"] = renderer
            try:
                session.start_game()
            finally:
                os.environ.pop("QUELM_RENDERER", None)
            session.wait_for_window()
            check(tuple(session.geometry()[2:]) == SMALL,
                  "the client area starts as SCREEN_SIZE 640x480")
            menu = shot_of_size(session, SMALL, menu_drawn)
            check(menu_drawn(menu), "the menu is drawn at 640x480")
            title = colour_box(menu, harness.TITLE_COLOUR)

            resize(session, LARGE)
            big = shot_of_size(session, LARGE,
                               lambda s: doubled(title, colour_box(s, harness.TITLE_COLOUR)))
            big_title = colour_box(big, harness.TITLE_COLOUR)
            check(doubled(title, big_title),
                  "'MAIN MENU' is drawn at twice its size and place (%s at 640x480, %s at "
                  "1280x960)" % (title, big_title))
            differing = unlike_doubled(menu, big)
            check(differing < LARGE[0] * LARGE[1] // 200,
                  "the whole menu fills the window at twice its size (%d pixels differ from "
                  "the 640x480 picture stretched)" % differing)

            resize(session, SMALL)
            back = shot_of_size(session, SMALL, lambda s: harness.difference(s, menu) == 0)
            check(harness.difference(back, menu) == 0,
                  "back at 640x480 the menu is the picture it was (%d pixels differ)"
                  % harness.difference(back, menu))

            session.key("Return")
            match = shot_of_size(session, SMALL, in_match)
            check(in_match(match), "Start Game leads to the match at 640x480")
            small_health = health_boxes(match)

            resize(session, LARGE)
            big_match = shot_of_size(session, LARGE,
                                     lambda s: in_match(s) and all(
                                         doubled(a, b) for a, b in zip(small_health,
                                                                       health_boxes(s))))
            big_health = health_boxes(big_match)
            check(all(doubled(a, b) for a, b in zip(small_health, big_health)),
                  "the health numbers are drawn at twice their size and place (%s at "
                  "640x480, %s at 1280x960)" % (small_health, big_health))
            # The background has no black: a margin the stretch left out would be.
            edges = [(0, LARGE[1] - 4, LARGE[0], LARGE[1]), (LARGE[0] - 4, 0, LARGE[0], LARGE[1])]
            black = sum(harness.count_colour(big_match, box, (0, 0, 0), 8) for box in edges)
            check(black == 0, "the match fills the window to its right and bottom edges "
                  "(%d black pixels there)" % black)

            session.interrupt()
            check(session.wait_exit(10) == 0, "the program ends with 0")
    finally:
        harness.remove_folder(folder)


def test():
    run_on(None)
    run_on("accelerated")


if __name__ == "__main__":
    harness.main(test)
