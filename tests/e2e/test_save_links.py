"""Save Settings in the real game: a quelm.ini that is a symbolic link into
another folder is saved through the link, which stays a link; a read-only
quelm.ini is refused with the "SaveSettings" box and stays as it was, and the
menu goes on."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402


def wait_for_menu(session):
    session.wait_for_window()
    _, _, w, h = session.geometry()
    check(harness.wait_until(lambda: harness.count_colour(
        session.client_shot(), (0, 0, w, h), harness.TITLE_COLOUR, 8) > 20, 15),
        "the menu is drawn")


def quit_from_menu(session, what):
    session.key("Escape", after=0)
    code = session.wait_exit(15)
    check(code == 0, "%s: Escape then ends the game with 0 (got %s)" % (what, code))


def through_a_link():
    folder = harness.make_run_folder()
    try:
        # The writer writes six decimals: that the target holds them shows it was written.
        harness.set_ini(folder, PLAYSOUND="no", GRAVITY="2.5")
        ini = harness.ini_path(folder)
        os.mkdir(os.path.join(folder, "conf"))
        target = os.path.join(folder, "conf", "mine.ini")
        os.rename(ini, target)
        os.symlink(os.path.join("conf", "mine.ini"), ini)
        with harness.Session(folder) as session:
            session.start_game()
            wait_for_menu(session)
            lines = harness.save_settings(session, folder)
            check(os.path.islink(ini) and os.readlink(ini) == os.path.join("conf", "mine.ini"),
                  "link: quelm.ini is still the same link")
            check("GRAVITY=2.500000" in lines, "link: the file it leads to holds the saved text")
            check(sorted(os.listdir(os.path.join(folder, "conf"))) == ["mine.ini"],
                  "link: no other file is left beside it")
            check(not session.message_boxes(), "link: no box")
            quit_from_menu(session, "link")
    finally:
        harness.remove_folder(folder)


def read_only():
    folder = harness.make_run_folder()
    ini = harness.ini_path(folder)
    try:
        harness.set_ini(folder, PLAYSOUND="no")
        os.chmod(ini, 0o444)
        before = harness.read_ini_bytes(folder)
        with harness.Session(folder) as session:
            session.start_game()
            wait_for_menu(session)
            for _ in range(6):
                session.key("Down")
            session.key("Return")
            box, _ = session.wait_for_box("SaveSettings", 15)
            check(harness.read_ini_bytes(folder) == before, "read-only: quelm.ini is unchanged")
            check(os.stat(ini).st_mode & 0o777 == 0o444, "read-only: and still read-only")
            check(not os.path.exists(ini + ".new"), "read-only: no new file beside it")
            session.dismiss_box(box)
            quit_from_menu(session, "read-only")
    finally:
        os.chmod(ini, 0o644)
        harness.remove_folder(folder)


def test():
    through_a_link()
    read_only()


if __name__ == "__main__":
    harness.main(test)
