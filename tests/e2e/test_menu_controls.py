"""The controls screens under Xvfb: Player 2 Controls shows its title and
fighter 2's key names, a key is rebound, and Save Settings writes the new
binding with every other line as it was."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import ROW_SPACING, check  # noqa: E402


def columns(w):
    return (0, w // 2 - 20), (w // 2 + 20, w)


def row_box(t, k, column):
    top = t + 90 + ROW_SPACING * (k - 1)
    return (column[0], top, column[1], top + ROW_SPACING)


def drawn_menu(session):
    shot = session.client_shot()
    if harness.count_colour(shot, (0, 0, shot.width, shot.height), harness.TITLE_COLOUR, 8) > 20:
        return shot
    return None


def test():
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "local")
        before = harness.read_ini_lines(folder)
        with harness.Session(folder) as session:
            session.start_game()
            session.wait_for_window()
            check(harness.wait_until(lambda: drawn_menu(session), 15) is not None, "the menu is drawn")
            _, _, w, h = session.geometry()
            t = harness.menu_top(h)
            labels, values = columns(w)
            title_box = (0, t + 30, w, t + 30 + ROW_SPACING)

            def controls_screen(shot):
                return harness.count_colour(shot, title_box, harness.TITLE_COLOUR, 8) > 20 and \
                    harness.white_rows(shot, t + 90, 9, *values) == [1]

            harness.select_main_row(session, 2)
            session.key("Return")
            p1 = harness.shot_when(session, controls_screen)
            check(controls_screen(p1), "Player 1 Controls: the title in its band at T+30, row 1 white")

            session.key("Escape")
            harness.select_main_row(session, 3)
            session.key("Return")
            p2 = harness.shot_when(session, lambda s: controls_screen(s) and
                                   harness.difference(s, p1, title_box) > 0)
            check(controls_screen(p2), "Player 2 Controls: the title in its band, row 1 white")
            check(harness.difference(p2, p1, title_box) > 0, "the title differs from player 1's")
            for k in range(1, 10):
                colour = harness.SELECTED_COLOUR if k == 1 else harness.ROW_COLOUR
                check(harness.count_colour(p2, row_box(t, k, values), colour, 8) > 10,
                      "row %d shows a key name in the right column" % k)
                check(harness.difference(p2, p1, row_box(t, k, values)) > 20,
                      "row %d's key name is fighter 2's, not fighter 1's" % k)
                check(harness.difference(p2, p1, row_box(t, k, labels)) == 0,
                      "row %d's label is the same on both screens" % k)

            # Rebind Attack high (NUMPAD8) to K.
            session.key("Return")
            waiting = harness.shot_when(session, lambda s: harness.count_colour(
                s, row_box(t, 1, values), harness.WAITING_COLOUR, 8) > 10)
            check(harness.count_colour(waiting, row_box(t, 1, labels), harness.WAITING_COLOUR, 8) > 10
                  and harness.count_colour(waiting, row_box(t, 1, values),
                                           harness.WAITING_COLOUR, 8) > 10,
                  "Return makes the selected row yellow: the menu waits for a key")
            session.key("k")
            bound = harness.shot_when(session,
                                      lambda s: harness.white_rows(s, t + 90, 9, *values) == [1])
            check(harness.white_rows(bound, t + 90, 9, *values) == [1], "the row is white again")
            check(harness.difference(bound, p2, row_box(t, 1, values)) > 20,
                  "row 1 shows the new key name")
            check(harness.difference(bound, p2, (values[0], t + 90 + ROW_SPACING, w, h)) == 0,
                  "the other rows are unchanged")

            session.key("Escape")
            after = harness.save_settings(session, folder)
            check(len(after) == len(before) == 36, "36 lines before and after (%d, %d)"
                  % (len(before), len(after)))
            changed = [(a, b) for a, b in zip(before, after) if a != b]
            check(changed == [("PLAYER2_ATTACKHIGH=NUMPAD8", "PLAYER2_ATTACKHIGH=K")],
                  "only PLAYER2_ATTACKHIGH changed, to K (changes: %s)" % changed)
            check(not harness.read_ini_bytes(folder).endswith(b"\n"), "no line end at the end")

            session.key("Escape", after=0)
            check(session.wait_exit(10) == 0, "Escape on the main screen ends the program with 0")
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
