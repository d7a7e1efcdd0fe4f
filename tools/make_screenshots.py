"""Makes the README's screenshots from the real game under Xvfb.

Runs the game on freshly drawn demo content, drives it with xdotool, and saves
docs/menu.png (the main menu), docs/controls.png (the Player 1 Controls
screen) and docs/match.png (a match against the computer: both fighters,
obstacles rising and the health numbers), each cropped to the 640x480 window.

    /usr/bin/python3 tools/make_screenshots.py [build folder] [output folder]

The build folder defaults to build/, the output folder to docs/.
"""

import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402
from harness import TestFailure, check  # noqa: E402
from PIL import Image  # noqa: E402

WINDOW = (100, 100, 640, 480)  # SCREEN_START and SCREEN_SIZE of the demo settings
HEALTH_BAND = 40                # pixels at the top that hold the health numbers
SOME_OBSTACLE = 2500            # obstacle pixels in view: part of one at least
WHOLE_OBSTACLE = 7000           # about one whole obstacle


def save(image, path):
    # An adaptive palette keeps the files small; the game's pictures have few colours.
    image.quantize(colors=256, method=Image.Quantize.MEDIANCUT).save(path, optimize=True)
    print("wrote %s (%d bytes)" % (path, os.path.getsize(path)), flush=True)


def window_shot(session):
    x, y, w, h = session.geometry()
    if (x, y, w, h) != WINDOW:
        raise TestFailure("the window is not 640x480 at 100,100 (got %s)" % ((x, y, w, h),))
    return session.screenshot().crop((x, y, x + w, y + h))


def wait_for(session, predicate, what, timeout=15):
    shot = harness.wait_until(lambda: (lambda s: s if predicate(s) else None)(window_shot(session)),
                              timeout)
    check(shot is not None, what)
    return shot


def has_title(shot):
    return harness.count_colour(shot, (0, 0, shot.width, shot.height), harness.TITLE_COLOUR, 8) > 20


def background_palette(folder):
    with Image.open(os.path.join(folder, "background.bmp")) as picture:
        return set(picture.convert("RGB").getdata())


def figures(shot, palette):
    """(blue fighter, red fighter, obstacle) pixels below the health numbers.

    Texels are sampled nearest, so a pixel of a colour the background picture
    lacks was drawn over it; the demo's fighters are blue (Strider) and red
    (Ken), its obstacles brownish grey."""
    blue = red = rock = 0
    for p in shot.crop((0, HEALTH_BAND, shot.width, shot.height)).getdata():
        if p in palette:
            continue
        r, g, b = p
        if b > 120 and b > r + 80:
            blue += 1
        elif r > 120 and r > g + 100 and r > b + 100:
            red += 1
        elif 50 < r < 170 and 10 <= r - b <= 50 and abs(r - g) < 25:
            rock += 1
    return blue, red, rock


def menu_and_controls(session, out):
    session.start_game()
    session.wait_for_window()
    save(wait_for(session, has_title, "the menu is drawn"), os.path.join(out, "menu.png"))
    session.key("Down")
    session.key("Return")
    # The controls screen keeps the title and lists nine key rows.
    controls = wait_for(session, lambda s: has_title(s) and harness.count_colour(
        s, (0, 0, s.width, s.height), harness.ROW_COLOUR, 8) > 200, "the controls screen is drawn")
    time.sleep(0.3)
    save(window_shot(session), os.path.join(out, "controls.png"))
    session.key("Escape")
    session.key("Escape")
    session.wait_exit(10)


def match(session, folder, out):
    palette = background_palette(folder)
    session.start_game()
    session.wait_for_window()
    wait_for(session, has_title, "the menu is drawn")
    session.key("Return")
    first = wait_for(session, lambda s: not has_title(s) and harness.count_colour(
        s, (0, 0, s.width // 3, HEALTH_BAND), harness.HEALTH_COLOUR, 8) > 20, "the match is drawn")
    # Both fighters stand whole in the first frames: what a whole fighter counts.
    blue0, red0, _ = figures(first, palette)
    check(blue0 > 500 and red0 > 500, "both fighters are drawn (%d, %d pixels)" % (blue0, red0))
    # Wait for a picture with both fighters whole and the most of an obstacle.
    best, best_rock = None, 0
    deadline = time.time() + 30
    while time.time() < deadline and session.game.poll() is None:
        shot = window_shot(session)
        blue, red, rock = figures(shot, palette)
        if blue >= 0.9 * blue0 and red >= 0.9 * red0 and rock > best_rock:
            best, best_rock = shot, rock
            if rock >= WHOLE_OBSTACLE:
                break
    check(best is not None and best_rock >= SOME_OBSTACLE,
          "a picture of both fighters and an obstacle was taken (%d obstacle pixels)" % best_rock)
    save(best, os.path.join(out, "match.png"))
    session.key("Escape")
    session.wait_exit(10)


def main():
    if len(sys.argv) > 1:
        os.environ["QUELM_BUILD_DIR"] = os.path.abspath(sys.argv[1])
    else:
        os.environ.setdefault("QUELM_BUILD_DIR", os.path.join(ROOT, "build"))
    out = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(ROOT, "docs")
    os.makedirs(out, exist_ok=True)
    folder = harness.make_run_folder()
    try:
        # The computer plays fighter 2; no sound device is needed.
        harness.quiet_local_settings(folder, "")
        with harness.Session(folder) as session:
            menu_and_controls(session, out)
            match(session, folder, out)
    except TestFailure as failure:
        print("screenshots failed:", failure, flush=True)
        sys.exit(1)
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    main()
