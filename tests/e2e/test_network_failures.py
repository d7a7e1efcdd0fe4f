"""Network games that cannot be played: a server whose port another program
listens on, and a client with no server, each show their box and then play a
local match; a server still waiting for its client ends at once, with exit
code 0, when its window is closed (a real close request) or it gets SIGINT."""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import net_harness as net  # noqa: E402
from harness import check  # noqa: E402


def box_then_local_match(folder, caption, what):
    palette = net.background_palette(folder)
    with harness.Session(folder, 800, 600) as session:
        net.start_game(session)
        box = net.on(session).wait_for_box(caption, 15)
        check(box is not None, "%s: a box under %r" % (what, caption))
        session.dismiss_box(box[0])
        shot = net.wait_for_match(session)
        # The first frame after the box may still be one drawn before it
        # (fighter 2 gone, or without a character yet): the local match shows it
        # a frame later.
        seen = net.wait_fighter2(session, palette, True)
        n = seen[0] if seen else net.foreground(shot, palette, net.right_half(shot))[0]
        check(net.still_running(session) and n > 200,
              "%s: then a local match with fighter 2 (%d pixels)" % (what, n))
        net.quit_with_escape(session, what)


def test():
    folders = []
    try:
        # Another program holds the port.
        port = net.free_port()
        holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        holder.bind(("0.0.0.0", port))
        holder.listen(1)
        try:
            folder = net.network_folder("server", port, "Strider", "srv")
            folders.append(folder)
            box_then_local_match(folder, "FATAL NETWORK ERROR", "port taken")
        finally:
            holder.close()

        # Nobody listens where the client connects.
        refusing = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        refusing.bind(("127.0.0.1", 0))  # bound, never listening: connects are refused
        try:
            folder = net.network_folder("client", refusing.getsockname()[1], "Ken", "cli")
            folders.append(folder)
            box_then_local_match(folder, "ERROR", "no server")
        finally:
            refusing.close()

        # Closing the window while the server waits for its client.
        folder = net.network_folder("server", net.free_port(), "Strider", "srv")
        folders.append(folder)
        with harness.Session(folder, 800, 600) as session:
            net.start_game(session)
            net.wait_for_match(session)
            time.sleep(0.5)  # a while of waiting, watched
            check(net.still_running(session), "the server waits for its client")
            started = time.time()
            session.close_window()
            code = session.wait_exit(10)
            elapsed = time.time() - started
            check(code == 0, "closing the waiting server ends it with 0 (got %s, after %.1f s)"
                  % (code, elapsed))
            # Far below the 21 s a connect left hanging would take, however slow the machine.
            check(elapsed < min(harness.scaled(3), 10), "at once (%.1f s)" % elapsed)
            check(not net.on(session).message_boxes(), "and shows no box on the way out")

        # The same with SIGINT, which SDL turns into a quit request.
        with harness.Session(folder, 800, 600) as session:
            net.start_game(session)
            net.wait_for_match(session)
            time.sleep(0.5)  # a while of waiting, watched
            session.interrupt()
            code = session.wait_exit(10)
            check(code == 0, "SIGINT ends the waiting server with 0 (got %s)" % code)
    finally:
        for folder in folders:
            harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
