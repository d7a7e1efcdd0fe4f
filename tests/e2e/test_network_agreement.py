"""Two games through a relay that delays each direction by 20 ms with up to
10 ms of jitter (a round trip of about 50 ms): both screens show the same
health for the same fighter, and when the server's fighter loses, both show
the GAME OVER box within a moment of each other; the client, whose peer
ends, never shows "FATAL NETWORK ERROR". Both play the plain exchange
(ROLLBACK=no).

The server's fighter plays "Big", a copy of Ken whose body reaches far to the
right: under the server's rising obstacles (GRAVITY 2.45) nearly every
obstacle strikes it, so it loses within some 15 s. The client has no gravity:
its own obstacles never rise and its fighter keeps 100, so on the client any
loss shown for fighter 2 comes from the server's own figure.
"""

import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import net_harness as net  # noqa: E402
from harness import check  # noqa: E402
from relay import Relay  # noqa: E402

CAPTION = "GAME OVER"
FATAL = "FATAL NETWORK ERROR"


def add_big_character(folder):
    source = os.path.join(folder, "Characters", "Ken")
    target = os.path.join(folder, "Characters", "Big")
    shutil.copytree(source, target)
    ini = os.path.join(target, "player.ini")
    with open(ini, encoding="latin-1") as f:
        text = f.read()
    # Every frame's body box: from the quad's left edge to 5 units right of
    # it, and as far up; no attack box.
    text = re.sub(r"PHYSICS=\s*[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+",
                  "PHYSICS=\n\t\t0 0 11 11   0 0 0 0", text)
    with open(ini, "w", encoding="latin-1") as f:
        f.write(text)


def health_mask(shot, left):
    """The red pixels of one health number, cut to their bounding box."""
    w = shot.width
    box = (0, 0, w // 3, net.HEALTH_BAND) if left else (2 * w // 3, 0, w, net.HEALTH_BAND)
    region = shot.crop(box)
    points = [(i % region.width, i // region.width) for i, p in enumerate(region.getdata())
              if harness.near(p, harness.HEALTH_COLOUR, 8)]
    if not points:
        return frozenset()
    x0 = min(x for x, _ in points)
    y0 = min(y for _, y in points)
    return frozenset((x - x0, y - y0) for x, y in points)


def test():
    server_port = net.free_port()
    folders = []
    try:
        server_folder = net.network_folder("server", server_port, "Big", "srv")
        folders.append(server_folder)
        harness.set_ini(server_folder, GRAVITY="2.450000")
        add_big_character(server_folder)
        net.plain_exchange_only(server_folder)
        with Relay(server_port, lifetime=harness.scaled(120), delay=0.020,
                   jitter=0.010) as relay:
            client_folder = net.network_folder("client", relay.port, "Ken", "cli")
            folders.append(client_folder)
            add_big_character(client_folder)
            net.plain_exchange_only(client_folder)
            with harness.Session(server_folder, 800, 600) as server, \
                    harness.Session(client_folder, 800, 600) as client:
                net.start_game(server)
                net.wait_for_match(server)
                net.start_game(client)
                full = health_mask(net.wait_for_match(client), left=True)  # "100"
                check(relay.connected.wait(harness.scaled(10)),
                      "the client reached the server through the relay")

                # Once the server's fighter has lost health, the client shows
                # the same figure for it.
                agreed = lost = False
                deadline = time.monotonic() + harness.scaled(40)
                while time.monotonic() < deadline and not agreed:
                    if net.on(server).message_boxes() or net.on(client).message_boxes():
                        break
                    on_server = health_mask(net.on(server).client_shot(), left=True)
                    on_client = health_mask(net.on(client).client_shot(), left=False)
                    if on_server and on_server != full:
                        lost = True
                        agreed = on_server == on_client
                    time.sleep(0.1)
                check(lost, "the server's fighter loses health under its obstacles")
                check(agreed, "the client shows the server's own health for fighter 2")

                server_box = net.on(server).wait_for_box(CAPTION, 40)
                seen_server = time.monotonic()
                client_box = harness.wait_until(
                    lambda: next((b for b in net.on(client).message_boxes()
                                  if b[1] in (CAPTION, FATAL)), None), 5, 0.05)
                seen_client = time.monotonic()
                check(client_box is not None and client_box[1] == CAPTION,
                      "the client shows GAME OVER too (boxes: %s)" % net.on(client).message_boxes())
                # Each look at the displays takes its time on a slow machine.
                together = min(harness.scaled(2.0), 10.0)
                check(seen_client - seen_server < together,
                      "the two boxes come together (%.2f s apart, at most %.1f)"
                      % (seen_client - seen_server, together))

                # The server's box closed: that program ends; the client's
                # box closed: it ends too, without the network error box.
                server.dismiss_box(server_box[0])
                code = server.wait_exit(3, quiet=True)
                for _ in range(3):
                    if code is not None:
                        break
                    boxes = net.on(server).message_boxes()
                    print("server boxes after the first:", boxes, flush=True)
                    if boxes:
                        server.dismiss_box(boxes[0][0])
                    code = server.wait_exit(3, quiet=True)
                check(code == 0, "the server ends after its box (exit %s, boxes %s)"
                      % (code, net.on(server).message_boxes()))
                time.sleep(harness.scaled(1.0))  # a while without its peer, watched
                check(FATAL not in [c for _, c in net.on(client).message_boxes()],
                      "the client shows no %r once the server has gone" % FATAL)
                client.dismiss_box(client_box[0])
                check(client.wait_exit(10) == 0, "the client ends after its box")
    finally:
        for folder in folders:
            harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
