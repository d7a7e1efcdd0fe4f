"""Two games of this build playing the shared match through the delaying
relay, keys scripted on both sides, each game writing its trace
(QUELM_NET_TRACE); and the figures read off the two traces.

The server's fighter plays "Big", a copy of Ken whose body reaches far to
the right: under the server's rising obstacles (GRAVITY 2.45) nearly every
obstacle strikes it, so the match ends within some 15 s with the client's
fighter the winner. Both machines hold "Big" (the client must, to play the
server's pack) and the same "Ken".

Trace lines (one per frame presented):
  t=<ns> frame=<shown> confirmed=<n> in=0x<b1>,<dx>,<dy>:0x<b2>,<dx>,<dy> rollback=<n>
  clips=<a>,<b> adv=<n> rtt_us=<n|-> hash=<frame>:<hex>|-
and comment lines "# key t=.. frame=.. drives=.. bits=0x..", "# check frame=.. hash=.."
(a confirmed state's checksum, as sent to the peer), "# end frame=.. winner=..
stalls=..", "# desync at frame ...".
"""

import math
import os
import re
import shutil
import threading
import time

import harness
import net_harness as net
from harness import check
from relay import Relay

UP, DOWN = 0x100, 0x80
FRAME_NS = 1e9 / 60
LINE = re.compile(r"t=(\d+) frame=(\d+) confirmed=(-?\d+) in=0x([0-9a-f]+),-?\d+,-?\d+:"
                  r"0x([0-9a-f]+),-?\d+,-?\d+ rollback=(\d+) clips=(-?\d+),(-?\d+) adv=(-?\d+) "
                  r"rtt_us=(\S+) hash=(\S+)")
KEY = re.compile(r"# key t=(\d+) frame=(\d+) drives=(\d+) bits=0x([0-9a-f]+)")
CHECK = re.compile(r"# check frame=(\d+) hash=([0-9a-f]{16})")
END = re.compile(r"# end frame=(\d+) winner=(\d) stalls=(\d+) datagrams=(\d+)")


def add_big_character(folder):
    source = os.path.join(folder, "Characters", "Ken")
    target = os.path.join(folder, "Characters", "Big")
    shutil.copytree(source, target)
    ini = os.path.join(target, "player.ini")
    with open(ini, encoding="latin-1") as f:
        text = f.read()
    text = re.sub(r"PHYSICS=\s*[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+[\d.]+",
                  "PHYSICS=\n\t\t0 0 11 11   0 0 0 0", text)
    with open(ini, "w", encoding="latin-1") as f:
        f.write(text)


class Trace:
    def __init__(self, path):
        self.frames = []   # (t, frame, confirmed, in1, in2, rollback, rtt_us or None)
        self.checks = {}   # frame: the hash of its confirmed state, as sent to the peer
        self.keys = []     # (t, frame read, frame driven, bits)
        self.end = None    # (frame, winner)
        self.stalls = None  # the session's own count of ticks that stepped nothing
        self.datagrams = None  # the side channel's datagrams taken
        self.desyncs = []
        self.delay = None
        with open(path) as f:
            for text in f:
                m = LINE.match(text)
                if m:
                    rtt = None if m.group(10) == "-" else int(m.group(10))
                    self.frames.append((int(m.group(1)), int(m.group(2)), int(m.group(3)),
                                        int(m.group(4), 16), int(m.group(5), 16),
                                        int(m.group(6)), rtt))
                    continue
                m = CHECK.match(text)
                if m:
                    self.checks[int(m.group(1))] = m.group(2)
                    continue
                m = KEY.match(text)
                if m:
                    self.keys.append((int(m.group(1)), int(m.group(2)), int(m.group(3)),
                                      int(m.group(4), 16)))
                    continue
                m = END.match(text)
                if m:
                    self.end = (int(m.group(1)), int(m.group(2)))
                    self.stalls = int(m.group(3))
                    self.datagrams = int(m.group(4))
                    continue
                if text.startswith("# desync"):
                    self.desyncs.append(text.strip())
                m = re.match(r"# side=\w+ delay=(\d+)", text)
                if m:
                    self.delay = int(m.group(1))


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


PAUSE_KEY = "p"  # the demo settings' PAUSE
PAUSE_BIT = 0x800


def key_script(session, stop, keys, pause=False):
    """Presses the keys in turn, each held 0.25 s, until stop is set (each
    game's trace notes when it read them). With `pause` the fourth and the
    sixth press are the PAUSE key: the match stands still a second between."""
    i = 0
    while not stop.is_set():
        name = keys[i % len(keys)]
        if pause and i in (3, 5):
            name = PAUSE_KEY
        i += 1
        try:
            net.on(session).key(name, hold=0.25, after=0.35)
        except harness.TestFailure:
            break


def netplay(folder, text):
    with open(os.path.join(folder, "netplay.ini"), "w") as f:
        f.write(text)


REPLAY_TOOL = "quelm-play-replay"


def verify_replay(folder):
    """quelm-play-replay --verify on the game's Replays/last.qsr: (exit
    status, its output, the final state's hash it names or None)."""
    last = os.path.join(folder, "Replays", "last.qsr")
    if not os.path.exists(last):
        return (None, "no %s" % last, None)
    result = harness.run([harness.binary(REPLAY_TOOL), "--verify", "--game", folder, last], timeout=60)
    m = re.search(r"final state ([0-9a-f]{16})", result.stdout)
    return (result.returncode, result.stdout + result.stderr, m.group(1) if m else None)


def play(rtt_ms, jitter_ms=0, timeout=60, udp=False, loss=0.0, pause=False, replays=False):
    """One shared match through the relay at the round trip given; the two
    traces (server, client), the boxes each showed, and whether the
    client's screen showed the server's fighter's health as the server's
    did, once it had fallen below 100. With `udp` the side channel goes
    through the relay too (else both games have UDP=no); `loss` is the rate
    of lost datagrams and of TCP chunks held back a retransmission; with
    `pause` the client's player pauses the match once, for about a second.
    With `replays` each trace carries `.replay`, what verify_replay says of
    its game's last replay."""
    server_port = net.free_port()
    folders = []
    try:
        server_folder = net.network_folder("server", server_port, "Big", "srv")
        folders.append(server_folder)
        harness.set_ini(server_folder, GRAVITY="2.450000")
        add_big_character(server_folder)
        netplay(server_folder, "UDP=%s\r\n" % ("yes" if udp else "no"))
        one_way = rtt_ms / 2000.0
        with Relay(server_port, lifetime=harness.scaled(timeout + 30), delay=one_way,
                   jitter=jitter_ms / 1000.0, udp=udp, udp_loss=loss, tcp_loss=loss) as relay:
            client_folder = net.network_folder("client", relay.port, "Ken", "cli")
            folders.append(client_folder)
            add_big_character(client_folder)
            netplay(client_folder, "UDP=%s\r\n" % ("yes" if udp else "no"))
            traces = (os.path.join(server_folder, "net-trace.txt"),
                      os.path.join(client_folder, "net-trace.txt"))
            with harness.Session(server_folder, 800, 600) as server, \
                    harness.Session(client_folder, 800, 600) as client:
                os.environ["QUELM_NET_TRACE"] = traces[0]
                net.start_game(server)
                net.wait_for_match(server)
                os.environ["QUELM_NET_TRACE"] = traces[1]
                net.start_game(client)
                os.environ.pop("QUELM_NET_TRACE", None)
                net.wait_for_match(client)
                check(relay.connected.wait(harness.scaled(10)),
                      "the client reached the server through the relay")

                stop = threading.Event()
                scripts = [threading.Thread(target=key_script, daemon=True,
                                            args=(server, stop, ["w", "s"])),
                           threading.Thread(target=key_script, daemon=True,
                                            args=(client, stop, ["s", "w"], pause))]
                for s in scripts:
                    s.start()
                boxes = {}
                full = health_mask(net.on(server).client_shot(), left=True)  # "100"
                healths = {"lost": False, "agreed": False}
                deadline = time.monotonic() + harness.scaled(timeout)
                while time.monotonic() < deadline and len(boxes) < 2:
                    if not healths["agreed"] and not boxes:
                        # The server's own fighter (left there) is the client's
                        # fighter 2 (right there): the same figure on both.
                        own = health_mask(net.on(server).client_shot(), left=True)
                        seen = health_mask(net.on(client).client_shot(), left=False)
                        if own and own != full:
                            healths["lost"] = True
                            healths["agreed"] = own == seen
                    for name, session in (("server", server), ("client", client)):
                        if name not in boxes:
                            shown = net.on(session).message_boxes()
                            if shown:
                                boxes[name] = shown[0]
                    time.sleep(0.1)
                stop.set()
                for s in scripts:
                    s.join(5)
                for name, session in (("server", server), ("client", client)):
                    if name in boxes:
                        session.dismiss_box(boxes[name][0])
                        session.wait_exit(10, quiet=True)
            server_trace, client_trace = Trace(traces[0]), Trace(traces[1])
            if replays:
                server_trace.replay = verify_replay(server_folder)
                client_trace.replay = verify_replay(client_folder)
            return server_trace, client_trace, boxes, healths
    finally:
        for folder in folders:
            harness.remove_folder(folder)


def paused_frames(trace, column):
    """Frames whose step used the pause bit in player `column`'s input (3
    the server's, 4 the client's), as the presents showed them."""
    return sorted({line[1] for line in trace.frames if line[column] & PAUSE_BIT})


def percentile(values, p):
    if not values:
        return None
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(math.ceil(p / 100.0 * len(ordered))) - 1)]


def own_column(side):
    return 3 if side == "server" else 4


def local_latencies(trace, side):
    """(a): for each change of this side's keys, the frames from the one it
    was read in to the one whose step first used it, as the screen showed:
    the first present past the frame it drives must show it (a present may
    show two frames at once; a key the screen showed late counts late)."""
    column = own_column(side)
    out = []
    for _, read, driven, bits in trace.keys:
        if not bits:
            continue
        after = [line for line in trace.frames if line[1] >= driven + 1]
        if not after:
            continue
        if (after[0][column] & bits) == bits:
            out.append(driven - read)
            continue
        shown = next((line for line in after if (line[column] & bits) == bits), None)
        if shown is not None:
            out.append(shown[1] - 1 - read)
    return out


def remote_latencies(here, there, side_there):
    """(b): for each change of the other side's keys, frames of wall time from
    its reading there to the first frame shown here with it used."""
    column = own_column(side_there)
    out = []
    for t_key, _, driven, bits in there.keys:
        if not bits:
            continue
        for line in here.frames:
            if line[0] > t_key and line[1] > driven and (line[column] & bits) == bits:
                out.append((line[0] - t_key) / FRAME_NS)
                break
    return out


def freezes(trace, limit_ms=50):
    """Times the shown frame stood still longer than limit_ms once the match
    ran (the client's wait for the server's START is no freeze)."""
    count, last_frame, since = 0, None, None
    for t, frame, *_ in trace.frames:
        if frame != last_frame:
            if since is not None and last_frame > 0 and (t - since) / 1e6 > limit_ms:
                count += 1
            last_frame, since = frame, t
    return count


def checksums(server, client):
    """(checks on both sides, disagreements)."""
    both = set(server.checks) & set(client.checks)
    return len(both), sorted(f for f in both if server.checks[f] != client.checks[f])


def figures(rtt_ms, server, client):
    delay = server.delay if server.delay is not None else 2
    a = local_latencies(server, "server") + local_latencies(client, "client")
    b = remote_latencies(server, client, "client") + remote_latencies(client, server, "server")
    depth = max([line[5] for line in server.frames + client.frames] or [0])
    checks, wrong = checksums(server, client)
    bound = max(delay, math.ceil((rtt_ms / 2.0) / 16.7) + 1) + 1
    return {
        "rtt": rtt_ms, "delay": delay,
        "a_min": min(a) if a else None, "a_max": max(a) if a else None, "a_n": len(a),
        "b_p95": percentile(b, 95), "b_bound": bound, "b_n": len(b),
        "depth": depth, "freezes": freezes(server) + freezes(client),
        "stalls": (server.stalls or 0) + (client.stalls or 0),
        "checks": checks, "wrong": len(wrong),
        "desyncs": len(server.desyncs) + len(client.desyncs),
        "end_server": server.end, "end_client": client.end,
    }
