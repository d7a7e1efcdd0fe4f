"""Helpers for the network end-to-end tests: two games, each on its own Xvfb
display (a window that loses the focus pauses its game, and a paused game
stops the position exchange for good, so the two must not share a display),
talking over 127.0.0.1.

The X tools of the shared harness read DISPLAY from the environment; `on`
points it at the session about to be used.
"""

import os
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

HEALTH_BAND = 40  # pixels at the top that hold the health numbers


def on(session):
    os.environ["DISPLAY"] = session.display
    return session


def free_port():
    """A TCP port nobody uses on 127.0.0.1 right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def network_folder(mode, port, character, name, server="127.0.0.1"):
    """A run folder for a network game: no sound, a still background (no
    gravity: nothing scrolls and obstacles stay put), the play mode and port."""
    folder = harness.make_run_folder()
    harness.set_ini(folder, PLAYSOUND="no", PLAYMODE=mode, LOCALPORT=str(port),
                    SERVERNAME=server, PLAYER1='"%s"' % character,
                    PLAYERNAME='"%s"' % name, GRAVITY="0.000000")
    return folder


def plain_exchange_only(folder):
    """netplay.ini with ROLLBACK=no: the game neither offers nor accepts the
    shared match, and plays the exchange of positions with any peer."""
    with open(os.path.join(folder, "netplay.ini"), "w") as f:
        f.write("ROLLBACK=no\r\n")


def background_palette(folder):
    from PIL import Image
    name = harness.ini_value(harness.read_ini_lines(folder), "BACKGROUND").strip('"')
    with Image.open(os.path.join(folder, name)) as picture:
        return set(picture.convert("RGB").getdata())


def foreground(shot, palette, box):
    """(count, mean y) of the pixels in box whose colour the background lacks."""
    left, top, right, bottom = box
    region = shot.crop(box)
    n = ys = 0
    for i, p in enumerate(region.getdata()):
        if p not in palette:
            n += 1
            ys += top + i // region.width
    return n, (ys / n if n else None)


def right_half(shot):
    return (shot.width // 2, HEALTH_BAND, shot.width, shot.height)


def left_half(shot):
    return (0, HEALTH_BAND, shot.width // 2, shot.height)


def in_match(shot):
    w = shot.width
    return (harness.count_colour(shot, (0, 0, w // 3, HEALTH_BAND), harness.HEALTH_COLOUR, 8) > 20
            and harness.count_colour(shot, (2 * w // 3, 0, w, HEALTH_BAND),
                                     harness.HEALTH_COLOUR, 8) > 20)


def start_game(session):
    """Starts the game and picks Start Game in the menu."""
    on(session).start_game()
    session.wait_for_window()
    _, _, w, h = session.geometry()
    check(harness.wait_until(lambda: harness.count_colour(
        on(session).client_shot(), (0, 0, w, h), harness.TITLE_COLOUR, 8) > 20, 15),
        "the menu is drawn")
    on(session).key("Return")


def wait_for_match(session, timeout=10):
    shot = harness.wait_until(
        lambda: (lambda s: s if in_match(s) else None)(on(session).client_shot()), timeout)
    check(shot is not None, "the match is drawn (health numbers in both top corners)")
    return shot


def wait_fighter2(session, palette, drawn, timeout=10):
    """Waits until fighter 2 (the right half) is drawn, or not drawn."""
    def seen():
        shot = on(session).client_shot()
        n, y = foreground(shot, palette, right_half(shot))
        return (n, y) if (n > 200) == drawn else None
    return harness.wait_until(seen, timeout, 0.2,
                              what="fighter 2 to be %s" % ("drawn" if drawn else "gone"))


def still_fighter2(session, palette, timeout=10):
    """(count, mean y) of fighter 2 once two pictures in a row show it in the
    same place: the drawn place has caught up with the positions received."""
    last = [None]

    def same_twice():
        shot = on(session).client_shot()
        n, y = foreground(shot, palette, right_half(shot))
        before, last[0] = last[0], (n, y)
        if n > 200 and before is not None and before[0] > 200 and abs(before[1] - y) < 2:
            return (n, y)
        return None
    return harness.wait_until(same_twice, timeout, 0.2, what="fighter 2 to hold still")


def still_running(session):
    return session.game is not None and session.game.poll() is None


def quit_with_escape(session, what):
    on(session).key("Escape", after=0)
    code = session.wait_exit(10)
    check(code == 0, "%s: the QUIT key ends the program with 0 (got %s)" % (what, code))

