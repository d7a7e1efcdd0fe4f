"""Two games play each other over 127.0.0.1 for a long while (60 s here; the
network soak script runs it for 10 minutes) through a relay that watches the
stream: neither process dies, neither grows in memory beyond a small bound
after a warm-up, and positions flow both ways in every second. Then the relay
cuts the connection at a random byte of a message; each side shows the lost
connection under "FATAL NETWORK ERROR", goes on with a local match, and ends
with exit code 0 on SIGINT (which SDL turns into a quit).

Neither fighter may lose the match meanwhile, and obstacles cost health. The
run folders set GRAVITY to 0 (net_harness does): a spawned obstacle starts in
its slot at y = -2 and only gravity moves it, so it stays far below the play
area, where no fighter body (kept within -1 .. 1, a quarter unit around its
centre) can touch it. The 32 slots fill and spawning stops; the healths stay
at 100 for as long as the soak lasts. Both games play the exchange of
positions (ROLLBACK=no).

Usage: test_network_soak.py [seconds]   (or QUELM_SOAK_SECONDS; default 60;
QUELM_SOAK_SEED picks the cut).
"""

import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import net_harness as net  # noqa: E402
from harness import check  # noqa: E402
from relay import CLIENT_TO_SERVER, DIRECTIONS, SERVER_TO_CLIENT, Relay  # noqa: E402

DEFAULT_SECONDS = 60
WARM_UP = 10.0  # seconds of play before the memory baseline is taken
RSS_GROWTH_LIMIT_KIB = 8 * 1024
RSS_SAMPLE_SECONDS = 3.0
POSITION_MESSAGE_SIZE = 15
CAPTION = "FATAL NETWORK ERROR"
STILL_RUNNING_AFTER = 3.0  # seconds of local match after the box
PROGRESS_SECONDS = 60.0


def rss_kib(pid):
    """VmRSS of a process in KiB, or None once it is gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        return None
    return None


def per_second_counts(times, start, seconds):
    """Messages completed in each whole second [start + i, start + i + 1)."""
    counts = [0] * seconds
    for t in times:
        i = int(t - start)
        if 0 <= i < seconds:
            counts[i] += 1
    return counts


def health_band(session):
    shot = net.on(session).client_shot()
    return shot, (0, 0, shot.width, net.HEALTH_BAND)


def require_alive(sessions, when):
    dead = [name for name, s in sessions.items() if not net.still_running(s)]
    if dead:
        check(False, "%s: %s ended (exit code %s)" % (
            when, ", ".join(dead), [sessions[n].game.returncode for n in dead]))


def explain_stall(sessions):
    """What a stopped exchange may be due to: a box on either side."""
    return "; ".join("%s boxes %s" % (name, net.on(s).message_boxes())
                     for name, s in sessions.items())


def soak_and_cut(seconds, seed):
    rng = random.Random(seed)
    server_port = net.free_port()
    folders = []
    try:
        server_folder = net.network_folder("server", server_port, "Strider", "srv")
        net.plain_exchange_only(server_folder)
        folders.append(server_folder)
        with Relay(server_port, lifetime=seconds + 180) as relay:
            client_folder = net.network_folder("client", relay.port, "Ken", "cli")
            net.plain_exchange_only(client_folder)
            folders.append(client_folder)
            with harness.Session(server_folder, 800, 600) as server, \
                    harness.Session(client_folder, 800, 600) as client:
                sessions = {"server": server, "client": client}
                figures = soak(sessions, relay, seconds)
                cut(sessions, relay, rng)
                return figures
    finally:
        for folder in folders:
            harness.remove_folder(folder)


def soak(sessions, relay, seconds):
    server, client = sessions["server"], sessions["client"]
    net.start_game(server)
    net.wait_for_match(server)
    net.start_game(client)
    net.wait_for_match(client)
    check(relay.connected.wait(10), "the client reached the server through the relay")
    began = harness.wait_until(lambda: all(
        relay.sizes(d).get(POSITION_MESSAGE_SIZE, 0) > 0 for d in DIRECTIONS), 15)
    check(began, "positions flow both ways (message sizes seen: %s)"
          % {d: relay.sizes(d) for d in DIRECTIONS})

    start = time.monotonic()
    bands = {name: health_band(s) for name, s in sessions.items()}
    pids = {name: s.game.pid for name, s in sessions.items()}
    rss = {name: [] for name in sessions}  # (seconds since start, KiB)
    last_counts = {d: relay.message_count(d) for d in DIRECTIONS}
    last_flow = start
    next_sample = start
    next_report = start + PROGRESS_SECONDS
    last_report, reported = start, last_counts
    end = start + seconds
    # One pass a second: bounded by the soak's length.
    for _ in range(seconds + 5):
        now = time.monotonic()
        if now >= end:
            break
        time.sleep(min(1.0, end - now))
        now = time.monotonic()
        require_alive(sessions, "%.0f s into the soak" % (now - start))
        counts = {d: relay.message_count(d) for d in DIRECTIONS}
        if all(counts[d] > last_counts[d] for d in DIRECTIONS):
            last_flow = now
        elif now - last_flow > 2.0:
            check(False, "the exchange stopped %.1f s into the soak (messages %s, then %s; %s)"
                  % (now - start, last_counts, counts, explain_stall(sessions)))
        last_counts = counts
        if now >= next_sample:
            next_sample += RSS_SAMPLE_SECONDS
            for name, pid in pids.items():
                value = rss_kib(pid)
                if value is not None:
                    rss[name].append((now - start, value))
        if now >= next_report:
            # A long soak says how it goes once a minute.
            print("%4.0f s: %s; VmRSS %s" % (
                now - start,
                ", ".join("%s %.1f/s" % (d, (counts[d] - reported[d]) / (now - last_report))
                          for d in DIRECTIONS),
                ", ".join("%s %.1f MiB" % (n, s[-1][1] / 1024) for n, s in rss.items() if s)),
                flush=True)
            next_report += PROGRESS_SECONDS
            last_report, reported = now, counts
    measured = time.monotonic() - start
    check(relay.error is None and not relay.malformed(),
          "the relay copied every byte and met only well-formed lengths (%s, %s)"
          % (relay.error, relay.malformed()))

    # Positions flowed in every whole second, both ways.
    whole = int(measured)
    figures = {"seconds": round(measured, 1)}
    for d in DIRECTIONS:
        counts = per_second_counts(relay.message_times(d), start, whole)
        empty = [i for i, n in enumerate(counts) if n == 0]
        check(not empty, "%s: messages in every second of %d (none in seconds %s)"
              % (d, whole, empty[:10]))
        figures[d] = {"per_second": round(sum(counts) / whole, 1), "min": min(counts),
                      "max": max(counts)}

    for name, samples in rss.items():
        warm = [kib for t, kib in samples if t >= WARM_UP]
        check(len(warm) >= 2, "%s: memory sampled after the warm-up (%d samples)"
              % (name, len(warm)))
        base, last, peak = warm[0], warm[-1], max(warm)
        figures[name] = {"rss_start_kib": base, "rss_end_kib": last, "rss_peak_kib": peak}
        print("%s: VmRSS %.1f MiB after %.0f s of warm-up, %.1f MiB at the end, peak %.1f MiB"
              % (name, base / 1024, WARM_UP, last / 1024, peak / 1024), flush=True)
        check(peak - base <= RSS_GROWTH_LIMIT_KIB,
              "%s: memory grows by %.1f MiB at most (limit %.0f MiB)"
              % (name, (peak - base) / 1024, RSS_GROWTH_LIMIT_KIB / 1024))

    for name, session in sessions.items():
        check(not net.on(session).message_boxes(), "%s shows no box during the soak" % name)
        before, box = bands[name]
        after, _ = health_band(session)
        changed = harness.difference(before, after, box)
        check(changed == 0, "%s: the health numbers are unchanged after the soak "
              "(%d pixels differ)" % (name, changed))
    for d in DIRECTIONS:
        print("%s: %.1f exchanges per second (fewest %d, most %d in one second)"
              % (d, figures[d]["per_second"], figures[d]["min"], figures[d]["max"]), flush=True)
    return figures


def cut(sessions, relay, rng):
    direction = rng.choice(DIRECTIONS)
    info = relay.cut(direction, rng)
    check(info is not None, "the relay cut the connection in a message going %s" % direction)
    check(0 < info["bytes_forwarded"] < info["message_length"],
          "cut after %d of the %d bytes of a message going %s"
          % (info["bytes_forwarded"], info["message_length"], direction))
    partial = {CLIENT_TO_SERVER: "server", SERVER_TO_CLIENT: "client"}[direction]
    for name, session in sessions.items():
        what = "%s (%s)" % (name, "got the cut message" if name == partial else "lost its peer")
        box = net.on(session).wait_for_box(CAPTION, 10)
        check(box is not None, "%s shows the lost connection under %r" % (what, CAPTION))
        session.dismiss_box(box[0])
    time.sleep(STILL_RUNNING_AFTER)
    for name, session in sessions.items():
        net.wait_for_match(session)
        check(net.still_running(session), "%s goes on with a local match %.0f s after the box"
              % (name, STILL_RUNNING_AFTER))
    check(relay.error is None, "the relay made the cut cleanly (%s)" % relay.error)
    for session in sessions.values():
        session.interrupt()
    for name, session in sessions.items():
        code = session.wait_exit(10)
        check(code == 0, "%s ends with exit code 0 on SIGINT (got %s)" % (name, code))


def seconds_wanted():
    text = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("QUELM_SOAK_SECONDS", "")
    if not text:
        return DEFAULT_SECONDS
    seconds = int(text)
    if seconds <= WARM_UP + 2 * RSS_SAMPLE_SECONDS:
        raise harness.TestFailure("a soak needs more than %.0f seconds"
                                  % (WARM_UP + 2 * RSS_SAMPLE_SECONDS))
    return seconds


def test():
    seconds = seconds_wanted()
    seed = int(os.environ.get("QUELM_SOAK_SEED", "0")) or random.SystemRandom().randrange(1, 2**31)
    print("soak of %d s, seed %d (QUELM_SOAK_SEED repeats the cut)" % (seconds, seed), flush=True)
    figures = soak_and_cut(seconds, seed)
    print("soak figures:", figures, flush=True)


if __name__ == "__main__":
    harness.main(test)
