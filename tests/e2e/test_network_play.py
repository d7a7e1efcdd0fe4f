"""Two games play each other on this machine (the client's SERVERNAME is
empty, which names this machine): the server draws its match while it waits,
without a fighter 2; once the client has connected each shows the other's
fighter, and fighter 1 moved on one side moves fighter 2 on the
other. When the client quits, the server shows the lost connection under
"FATAL NETWORK ERROR" and goes on with a local match."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import net_harness as net  # noqa: E402
from harness import check  # noqa: E402


def test():
    port = net.free_port()
    server_folder = net.network_folder("server", port, "Strider", "srv")
    client_folder = net.network_folder("client", port, "Ken", "cli", server="")
    try:
        palette = net.background_palette(server_folder)
        with harness.Session(server_folder, 800, 600) as server, \
                harness.Session(client_folder, 800, 600) as client:
            net.start_game(server)
            net.wait_for_match(server)
            check(net.wait_fighter2(server, palette, drawn=False, timeout=2) is not None,
                  "while the server waits, its fighter 2 is not drawn")
            time.sleep(0.5)  # a while of waiting, watched
            check(net.still_running(server), "the server keeps running while it waits")

            net.start_game(client)
            net.wait_for_match(client)
            on_client = net.wait_fighter2(client, palette, drawn=True)
            check(on_client is not None, "the client shows the server's fighter as fighter 2")
            on_server = net.wait_fighter2(server, palette, drawn=True)
            check(on_server is not None, "the server shows the client's fighter as fighter 2")

            # Fighter 1 up on the client: fighter 2 up on the server, through
            # the position exchange.
            before = net.still_fighter2(server, palette)
            check(before is not None, "fighter 2 holds still on the server")
            net.on(client).key("w", hold=0.12)
            def moved():
                shot = net.on(server).client_shot()
                n, y = net.foreground(shot, palette, net.right_half(shot))
                return (n, y) if n > 200 and y < before[1] - 40 else None
            after = harness.wait_until(moved, 5, 0.2)
            check(after is not None, "holding W on the client moves fighter 2 up on the server "
                  "(y %.0f, then %s)" % (before[1], after and "%.0f" % after[1]))

            net.quit_with_escape(client, "client")
            box = net.on(server).wait_for_box("FATAL NETWORK ERROR", 10)
            check(box is not None, "the server shows the lost connection under "
                  "\"FATAL NETWORK ERROR\"")
            server.dismiss_box(box[0])
            shot = net.wait_for_match(server)
            check(net.still_running(server), "after the box the server goes on with a local match")
            # The first frame after the box may still be one drawn before it
            # (fighter 2 gone, or without a character yet): the local match shows it
            # a frame later.
            seen = net.wait_fighter2(server, palette, True)
            n = seen[0] if seen else net.foreground(shot, palette, net.right_half(shot))[0]
            check(n > 200, "the local match has a fighter 2 again (%d pixels)" % n)
            net.quit_with_escape(server, "server")
    finally:
        harness.remove_folder(server_folder)
        harness.remove_folder(client_folder)


if __name__ == "__main__":
    harness.main(test)
