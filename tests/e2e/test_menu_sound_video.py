"""The sound and video screens under Xvfb: the sound switch flips on Up,
Down and Return and is saved; the video screen steps the modes, and Apply
Changes in a window (after its "notice" box) comes back to a drawn menu whose
mode Save Settings writes."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import ROW_SPACING, check  # noqa: E402


def video_title(shot):
    """The sound and video screens' title, in its band at T+130 of this picture."""
    t = harness.menu_top(shot.height)
    return harness.count_colour(shot, (0, t + 130, shot.width, t + 130 + ROW_SPACING),
                                harness.TITLE_COLOUR, 8) > 20


def video_rows(shot):
    """The white rows among the video screen's three labels."""
    return harness.white_rows(shot, harness.menu_top(shot.height) + 220, 3, 0,
                              shot.width // 2 - 20)


def fullscreen_value(shot):
    top = harness.menu_top(shot.height) + 220
    return (shot.width // 2 + 20, top, shot.width, top + ROW_SPACING)


def test():
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "local")
        before = harness.read_ini_lines(folder)
        with harness.Session(folder) as session:
            session.start_game()
            session.wait_for_window()
            _, _, w, h = session.geometry()
            t = harness.menu_top(h)
            check(harness.shot_when(session, lambda s: harness.count_colour(
                s, (0, t + 45, w, t + 81), harness.TITLE_COLOUR, 8) > 20, 15) is not None,
                "the menu is drawn")

            # -- sound -------------------------------------------------------
            harness.select_main_row(session, 4)
            session.key("Return")
            title_box = (0, t + 130, w, t + 130 + ROW_SPACING)
            value_box = (w // 2 + 20, t + 290, w, t + 290 + ROW_SPACING)
            label_box = (0, t + 290, w // 2 - 20, t + 290 + ROW_SPACING)
            off = harness.shot_when(session, lambda s: harness.count_colour(
                s, title_box, harness.TITLE_COLOUR, 8) > 20)
            check(harness.count_colour(off, title_box, harness.TITLE_COLOUR, 8) > 20,
                  "the sound screen's title in its band at T+130")
            check(harness.count_colour(off, label_box, harness.SELECTED_COLOUR, 8) > 10 and
                  harness.count_colour(off, value_box, harness.SELECTED_COLOUR, 8) > 10,
                  "label and value white at T+290")
            expected_on = False
            for key in ("Up", "Down", "Return"):
                session.key(key)
                expected_on = not expected_on
                shot = harness.shot_when(
                    session, lambda s: (harness.difference(s, off, value_box) > 0) == expected_on)
                changed = harness.difference(shot, off, value_box) > 0
                check(changed == expected_on, "%s flips the switch to %s" %
                      (key, "ON" if expected_on else "OFF"))

            session.key("Escape")
            after = harness.save_settings(session, folder)
            check(harness.ini_value(after, "PLAYSOUND") == "yes",
                  "three flips from no are saved as PLAYSOUND=yes (got %s)"
                  % harness.ini_value(after, "PLAYSOUND"))
            check([(a, b) for a, b in zip(before, after) if a != b] ==
                  [("PLAYSOUND=no", "PLAYSOUND=yes")], "no other line changed")

            # -- video -------------------------------------------------------
            harness.select_main_row(session, 5)
            session.key("Return")
            row = lambda k: t + 220 + ROW_SPACING * (k - 1)  # noqa: E731
            labels = (0, w // 2 - 20)
            values = (w // 2 + 20, w)
            video = harness.shot_when(session, lambda s: harness.count_colour(
                s, title_box, harness.TITLE_COLOUR, 8) > 20 and
                harness.white_rows(s, row(1), 3, *labels) == [1])
            check(harness.white_rows(video, row(1), 3, *labels) == [1],
                  "the video screen: 'Fullscreen' selected")
            check(harness.count_colour(video, (values[0], row(1), w, row(2)),
                                       harness.SELECTED_COLOUR, 8) > 10,
                  "its value (NO) is white")
            mode_box = (values[0], row(2), w, row(3))
            check(harness.count_colour(video, mode_box, harness.ROW_COLOUR, 8) > 10,
                  "a mode is shown in red beside 'Video Mode'")
            check(harness.count_colour(video, (values[0], row(3), w, row(4)),
                                       harness.ROW_COLOUR, 8) == 0,
                  "'Apply Changes' has no value")

            session.key("Down")
            first = harness.shot_when(session, lambda s: harness.count_colour(
                s, mode_box, harness.SELECTED_COLOUR, 8) > 10)
            check(harness.count_colour(first, mode_box, harness.SELECTED_COLOUR, 8) > 10,
                  "the mode turns white when 'Video Mode' is selected")
            # Step through the list until the first mode shows again (it wraps).
            # Each step is waited for; a list of one mode shows no change.
            steps = 0
            seen = [first.crop(mode_box).tobytes()]
            while steps < 40:
                session.key("Return")
                steps += 1
                changed = harness.wait_until(lambda: (lambda s: s if s.crop(
                    mode_box).tobytes() != seen[-1] else None)(session.client_shot()), 1,
                    quiet=True)
                if not changed:
                    # Only a list of a single mode shows the same mode again.
                    check(steps == 1, "Return on 'Video Mode' shows another mode (step %d)"
                          % steps)
                    break
                now = changed.crop(mode_box).tobytes()
                if now == seen[0]:
                    break
                seen.append(now)
            check(steps < 40, "Return on 'Video Mode' comes back to the first mode after %d steps"
                  % steps)
            print("display modes listed:", steps, flush=True)

            # The applied mode is the one shown now: the first again.
            session.key("Down")
            check(video_rows(harness.shot_when(session, lambda s: video_rows(s) == [3])) == [3],
                  "Down selects 'Apply Changes'")
            old_window = session.window
            session.key("Return")
            box, caption = session.wait_for_box("notice", 10)
            check(caption == "notice", "Apply Changes shows the 'notice' box")
            session.dismiss_box(box)
            new_window = session.settled_window(video_title)
            check(new_window != old_window, "a new game window exists (%s, before %s)"
                  % (new_window, old_window))
            boxes = session.message_boxes()
            check(boxes == [], "no further box (seen %s)" % boxes)
            _, _, w2, h2 = session.geometry()
            print("window after the change: %dx%d" % (w2, h2), flush=True)
            redrawn = harness.shot_when(session, lambda s: video_title(s) and video_rows(s) == [3])
            check(video_title(redrawn), "after the change the video screen's title is drawn again")
            check(video_rows(redrawn) == [3], "and 'Apply Changes' is still selected")

            # Keys reach the new window: back to main and save the mode.
            session.key("Escape")
            after = harness.save_settings(session, folder)
            check(harness.ini_value(after, "SCREEN_SIZE") == "%dx%d" % (w2, h2),
                  "Save Settings writes the applied mode (%s)" % harness.ini_value(after, "SCREEN_SIZE"))
            check(harness.ini_value(after, "FULLSCREEN") == "no", "still in a window")

            # Once more, full screen this time.
            harness.select_main_row(session, 5)
            session.key("Return")
            video = harness.shot_when(session, lambda s: video_title(s) and video_rows(s) == [1])
            check(video_title(video) and video_rows(video) == [1],
                  "the video screen again, 'Fullscreen' selected")
            session.key("Return")
            check(harness.shot_when(session, lambda s: harness.difference(
                s, video, fullscreen_value(s)) > 0) is not None and harness.difference(
                session.last_shot, video, fullscreen_value(session.last_shot)) > 0,
                "Return on 'Fullscreen' turns it to YES")
            for row in (2, 3):
                session.key("Down")
                check(video_rows(harness.shot_when(session, lambda s: video_rows(s) == [row]))
                      == [row], "Down selects row %d of the video screen" % row)
            session.key("Return")
            box, caption = session.wait_for_box("notice", 10)
            session.dismiss_box(box)
            full = session.settled_window(video_title)
            check(full is not None, "a game window exists after the change to full screen")
            geometry = session.geometry()
            check(geometry == (0, 0, session.width, session.height),
                  "the window covers the display (%s)" % (geometry,))
            check(video_title(harness.shot_when(session, video_title)),
                  "the menu is drawn in full screen")
            session.key("Escape")
            after = harness.save_settings(session, folder)
            check(harness.ini_value(after, "FULLSCREEN") == "yes", "Save Settings writes FULLSCREEN=yes")

            session.key("Escape", after=0)
            check(session.wait_exit(10) == 0, "Escape on the main screen ends the program with 0")
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
