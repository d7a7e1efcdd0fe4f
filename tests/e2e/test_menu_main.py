"""The main menu under Xvfb: where the title and rows are drawn, the white
selected row moving with the arrows and wrapping, and Escape ending the
program at once without a match."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import ROW_SPACING, check  # noqa: E402


def first_row_with(image, colour, top, bottom, tolerance=8):
    for y in range(max(top, 0), min(bottom, image.height)):
        if harness.count_colour(image, (0, y, image.width, y + 1), colour, tolerance) > 0:
            return y
    return None


def white_main_rows(image):
    t = harness.menu_top(image.height)
    return harness.white_rows(image, t + 105, 8)


def wait_for_white_rows(session, expected, timeout=5):
    rows = harness.wait_until(lambda: white_main_rows(session.client_shot()) == expected
                              and expected, timeout)
    return rows or white_main_rows(session.client_shot())


def test():
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "local")
        # Escape must end the program from the menu: in a match it would do nothing.
        harness.set_ini(folder, QUIT="Q")
        with harness.Session(folder) as session:
            session.start_game()
            session.wait_for_window()
            shot = harness.wait_until(
                lambda: (lambda s: s if harness.count_colour(s, (0, 0, s.width, s.height),
                                                             harness.TITLE_COLOUR, 8) > 20
                         else None)(session.client_shot()), timeout=15)
            check(shot is not None, "the menu is drawn")
            x, y, w, h = session.geometry()
            check((w, h) == (640, 480), "the client area is SCREEN_SIZE 640x480 (got %dx%d)" % (w, h))
            t = harness.menu_top(h)

            title_top = first_row_with(shot, harness.TITLE_COLOUR, 0, h)
            check(title_top is not None and t + 45 <= title_top < t + 45 + ROW_SPACING,
                  "the title's first pixels lie in its band from T+45 (at %s)" % title_top)
            check(first_row_with(shot, harness.TITLE_COLOUR, t + 45 + ROW_SPACING, h) is None,
                  "no title colour below the title band")
            title_box = (0, t + 45, w, t + 45 + ROW_SPACING)
            left = min(px for px in range(w)
                       if harness.count_colour(shot, (px, title_box[1], px + 1, title_box[3]),
                                               harness.TITLE_COLOUR, 8))
            right = max(px for px in range(w)
                        if harness.count_colour(shot, (px, title_box[1], px + 1, title_box[3]),
                                                harness.TITLE_COLOUR, 8))
            check(abs((left + right) / 2 - w / 2) < 16,
                  "the title is centred (%d..%d in %d)" % (left, right, w))

            for k in range(1, 9):
                top = t + 105 + ROW_SPACING * (k - 1)
                box = (0, top, w, top + ROW_SPACING)
                colour = harness.SELECTED_COLOUR if k == 1 else harness.ROW_COLOUR
                check(harness.count_colour(shot, box, colour, 8) > 20,
                      "row %d is drawn %s in its band from T+%d" % (k, "white" if k == 1 else "red",
                                                                   105 + ROW_SPACING * (k - 1)))
            check(first_row_with(shot, harness.ROW_COLOUR, t + 105 + 8 * ROW_SPACING, h) is None,
                  "nothing red below the eighth row")
            check(white_main_rows(shot) == [1], "only 'Start Game' is white")

            session.key("Up")
            rows = wait_for_white_rows(session, [8])
            check(rows == [8], "Up on 'Start Game' selects 'Exit' (white rows %s)" % rows)
            session.key("Down")
            rows = wait_for_white_rows(session, [1])
            check(rows == [1], "Down on 'Exit' wraps to 'Start Game' (white rows %s)" % rows)

            # A held arrow moves by one row only.
            session.keydown("Down")
            time.sleep(0.6)  # held through many frames, watched
            session.keyup("Down")
            rows = wait_for_white_rows(session, [2])
            check(rows == [2], "a held Down moves one row (white rows %s)" % rows)

            session.key("Escape", after=0)
            code = session.wait_exit(10)
            check(code == 0, "Escape on the main screen ends the program with 0, no match "
                  "(the match's QUIT key is Q) (got %s)" % code)
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
