"""A character pack named the way Windows tools often leave it, folder and
files in upper case ("Characters\\KEN\\PLAYER.INI", "STAND_1.DDS"), while the
settings and its player.ini name "Ken" and "stand": the Windows build loads
it under Wine and draws both fighters of a two-player match with it."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_harness as wh  # noqa: E402
import net_harness as net  # noqa: E402
from wine_harness import harness, check  # noqa: E402


def upper_case_pack(folder, name):
    characters = os.path.join(folder, "Characters")
    source = os.path.join(characters, name)
    target = os.path.join(characters, name.upper())
    os.rename(source, target + ".tmp")
    os.rename(target + ".tmp", target)
    for entry in os.listdir(target):
        os.rename(os.path.join(target, entry), os.path.join(target, entry.upper()))
    return sorted(os.listdir(target))


def test():
    folder = harness.make_run_folder()
    try:
        harness.set_ini(folder, PLAYSOUND="no", PLAYMODE="local", PLAYER1='"Ken"',
                        PLAYER2='"Ken"', GRAVITY="0.000000")
        palette = net.background_palette(folder)
        files = upper_case_pack(folder, "Ken")
        check("PLAYER.INI" in files and any(f.endswith(".DDS") for f in files),
              "the pack's files are upper case: %s" % ", ".join(files[:4]))
        check(not os.path.exists(os.path.join(folder, "Characters", "Ken")),
              "no folder of the settings' spelling exists")
        with wh.WineSession(folder, 800, 600) as session:
            net.start_game(session)
            shot = net.wait_for_match(session, 30)
            left = net.foreground(shot, palette, net.left_half(shot))[0]
            right = net.foreground(shot, palette, net.right_half(shot))[0]
            check(left > 200 and right > 200,
                  "both fighters are drawn with the pack's textures (%d and %d pixels)"
                  % (left, right))
            check(not session.message_boxes(), "no box (%s)" % session.message_boxes())
            session.key("Escape", after=0)
            check(session.wait_exit(15) == 0, "Escape ends the game with 0")
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
