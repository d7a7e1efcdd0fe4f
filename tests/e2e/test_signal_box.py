"""SIGTERM and SIGINT end the game at once while a message box is up, by its
one shutdown (exit code 0), and the box goes with it; SIGKILL leaves no box
behind either. One case for each kind of box the game shows: at start-up
before the window exists, owned by the game window, in the menu with no
owner, and in the match with the error icon."""

import os
import signal
import socket
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import net_harness as net  # noqa: E402
from harness import check  # noqa: E402

EXIT_WAIT = 15  # seconds: generous for a loaded machine; without the mend it never exits


def corrupt_settings(folder):
    with open(harness.ini_path(folder), "wb") as f:
        f.write(b"; not a settings file")


def missing_character(folder):
    harness.set_ini(folder, PLAYER1='"Nobody"')


def read_only_settings(folder):
    os.chmod(harness.ini_path(folder), 0o444)


def client_without_server(folder):
    harness.set_ini(folder, PLAYMODE="client", LOCALPORT=str(refusing_port()),
                    SERVERNAME="127.0.0.1")


_refusing = []


def refusing_port():
    """A port bound and never listened on: a connect there is refused."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    _refusing.append(s)
    return s.getsockname()[1]


def wait_for_menu(session):
    session.wait_for_window()
    _, _, w, h = session.geometry()
    check(harness.wait_until(lambda: harness.count_colour(
        session.client_shot(), (0, 0, w, h), harness.TITLE_COLOUR, 8) > 20, 15),
        "the menu is drawn")


def save_settings(session):
    wait_for_menu(session)
    for _ in range(6):
        session.key("Down")
    session.key("Return")


def start_match(session):
    wait_for_menu(session)
    session.key("Return")


# (what, how the folder is spoilt, what to do once the game runs, box caption)
KINDS = [
    ("start-up, no window yet", corrupt_settings, None, "quelm.ini"),
    ("start-up, owned by the window", missing_character, None, "ERROR"),
    ("menu, no owner", read_only_settings, save_settings, "SaveSettings"),
    ("match, error icon", client_without_server, start_match, "ERROR"),
]


def start(session):
    """The game in a session of its own, so that every process it leaves
    (a box's child above all) can be found afterwards."""
    session.window = None
    session.stderr_file = open(session.stderr_path, "wb")
    session.game = subprocess.Popen([harness.binary("quelm-skydrift")], cwd=session.folder,
                                    env=session.env(), stdout=subprocess.DEVNULL,
                                    stderr=session.stderr_file, start_new_session=True)
    return session.game


def processes_in_session(sid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the ")": state, ppid, pgrp, session.
        if int(fields[3]) == sid and fields[0] != "Z":
            found.append(int(entry))
    return found


def nothing_left(session, sid, what):
    gone = harness.wait_until(lambda: not session.message_boxes(), 10)
    check(gone, "%s: no box is left on the screen (seen: %s)" % (what, session.message_boxes()))
    left = harness.wait_until(lambda: not processes_in_session(sid), 10)
    check(left, "%s: no process of the game is left (%s)" % (what, processes_in_session(sid)))


def run_case(what, spoil, act, caption, sig):
    folder = harness.make_run_folder()
    try:
        harness.quiet_local_settings(folder, "local")
        spoil(folder)
        label = "%s, %s" % (what, sig.name)
        with harness.Session(folder, 800, 600) as session:
            game = start(session)
            if act:
                act(session)
            session.wait_for_box(caption, 20)
            time.sleep(0.3)  # the box is up and the game waits on it
            check(game.poll() is None, "%s: the game waits while the box is up" % label)
            sent = time.time()
            game.send_signal(sig)
            code = session.wait_exit(EXIT_WAIT)
            elapsed = time.time() - sent
            if sig == signal.SIGKILL:
                check(code == -signal.SIGKILL, "%s: the game is killed (got %s)" % (label, code))
            else:
                check(code == 0, "%s: the game ends with 0 (got %s after %.1f s)"
                      % (label, code, elapsed))
                print("%s: ended %.2f s after the signal" % (label, elapsed), flush=True)
            nothing_left(session, game.pid, label)
    finally:
        os.chmod(harness.ini_path(folder), stat.S_IRUSR | stat.S_IWUSR)
        harness.remove_folder(folder)


def test():
    try:
        for what, spoil, act, caption in KINDS:
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
                run_case(what, spoil, act, caption, sig)
    finally:
        for s in _refusing:
            s.close()


if __name__ == "__main__":
    harness.main(test)
