"""A network match between the Windows build (under Wine) and the Linux build
over 127.0.0.1, once with Windows serving and once with Linux serving, each
through a relay that watches the bytes, both sides playing the exchange of
positions (ROLLBACK=no), the form every peer of the design speaks:

- the client's hello, name abc and character Ken, is the protocol's own
  example, 10 00 02 00 01 06 00 61 62 63 10 06 00 4B 65 6E, and the server's
  answers in the same form;
- the server plays "Big", whose body nearly every obstacle strikes, and loses;
  both screens show GAME OVER. The box names the winner as "Player 1 Wins!"
  or "Player 2 Wins!" from each screen's own side: the server's box names
  its fighter 2, the client's its fighter 1, both the client. Each platform's
  box is drawn by its own toolkit, so the test compares each platform's box
  with its own box of the other run: as server and as client a platform must
  show different texts (the same picture twice would mean it names the same
  side whatever happened).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_harness as wh  # noqa: E402
import net_harness as net  # noqa: E402
from wine_harness import harness, check  # noqa: E402
from relay import Relay, CLIENT_TO_SERVER, SERVER_TO_CLIENT  # noqa: E402
from test_network_agreement import add_big_character  # noqa: E402

CAPTION = "GAME OVER"
CLIENT_HELLO = bytes.fromhex("10 00 02 00 01 06 00 61 62 63 10 06 00 4B 65 6E")
# The same form with the server's name srv and its character Big.
SERVER_HELLO = bytes.fromhex("10 00 02 00 01 06 00 73 72 76 10 06 00 42 69 67")


def box_picture(session, wid):
    """The box window's own pixels."""
    from PIL import Image
    import io
    data = subprocess.run(["import", "-window", wid, "png:-"], capture_output=True,
                          timeout=20, env=dict(os.environ, DISPLAY=session.display)).stdout
    return Image.open(io.BytesIO(data)).convert("RGB")


def play(windows_serves):
    """One match; returns the (Windows, Linux) GAME OVER box pictures."""
    port = net.free_port()
    folders = []
    try:
        server_folder = net.network_folder("server", port, "Big", "srv")
        folders.append(server_folder)
        harness.set_ini(server_folder, GRAVITY="2.450000")
        add_big_character(server_folder)
        net.plain_exchange_only(server_folder)
        with Relay(port, lifetime=150) as relay:
            client_folder = net.network_folder("client", relay.port, "Ken", "abc")
            folders.append(client_folder)
            add_big_character(client_folder)
            net.plain_exchange_only(client_folder)
            if windows_serves:
                server = wh.WineSession(server_folder, 800, 600)
                client = harness.Session(client_folder, 800, 600)
            else:
                server = harness.Session(server_folder, 800, 600)
                client = wh.WineSession(client_folder, 800, 600)
            what = "Windows serving" if windows_serves else "Linux serving"
            with server, client:
                net.start_game(server)
                net.wait_for_match(server, 60)
                net.start_game(client)
                net.wait_for_match(client, 60)
                check(relay.connected.wait(20), "%s: the client reached the server" % what)
                check(harness.wait_until(lambda: relay.first_messages(SERVER_TO_CLIENT), 20),
                      "%s: the server answered" % what)
                sent = relay.first_messages(CLIENT_TO_SERVER)
                check(sent and sent[0] == CLIENT_HELLO,
                      "%s: the client's hello is the protocol's example (%s)"
                      % (what, sent and sent[0].hex(" ")))
                answered = relay.first_messages(SERVER_TO_CLIENT)
                check(answered[0] == SERVER_HELLO, "%s: the server's hello is %s (%s)"
                      % (what, SERVER_HELLO.hex(" "), answered[0].hex(" ")))
                check(len(sent) > 1 and len(sent[1]) == 15,
                      "%s: then the client sends its first 15-byte position" % what)

                server_box = net.on(server).wait_for_box(CAPTION, 90)
                client_box = harness.wait_until(
                    lambda: next((b for b in net.on(client).message_boxes()
                                  if b[1] == CAPTION), None), 10, 0.1)
                check(client_box is not None, "%s: the client shows GAME OVER too (boxes: %s)"
                      % (what, net.on(client).message_boxes()))
                time.sleep(0.5)  # drawn whole
                server_picture = box_picture(server, server_box[0])
                client_picture = box_picture(client, client_box[0])
                for side, session, box in (("server", server, server_box),
                                           ("client", client, client_box)):
                    session.dismiss_box(box[0])
                    code = session.wait_exit(5)
                    # A side may show the box a second time, as the Linux
                    # agreement test sees too: it names the same winner.
                    for _ in range(3):
                        if code is not None:
                            break
                        more = [b for b in net.on(session).message_boxes() if b[1] == CAPTION]
                        print("%s: %s boxes after the first: %s" % (what, side, more), flush=True)
                        if more:
                            again = box_picture(session, more[0][0])
                            first = server_picture if session is server else client_picture
                            check(same(again, first), "%s: the %s's next box says the same"
                                  % (what, side))
                            session.dismiss_box(more[0][0])
                        code = session.wait_exit(5)
                    check(code == 0, "%s: the %s ends after its box (exit %s)" % (what, side, code))
        if windows_serves:
            return server_picture, client_picture
        return client_picture, server_picture
    finally:
        for folder in folders:
            harness.remove_folder(folder)


def same(a, b):
    return a.size == b.size and harness.difference(a, b) == 0


def test():
    wh.require_linux_build()
    windows_server_box, linux_client_box = play(windows_serves=True)
    windows_client_box, linux_server_box = play(windows_serves=False)
    check(not same(windows_server_box, windows_client_box),
          "Windows names another player as server than as client")
    check(not same(linux_server_box, linux_client_box),
          "Linux names another player as server than as client")


if __name__ == "__main__":
    harness.main(test)
