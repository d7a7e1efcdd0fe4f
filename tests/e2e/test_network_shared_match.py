"""Two games of this build agree on the shared match and play it through a
relay of 100 ms round trip (50 ms each way, up to 5 ms of jitter), keys
scripted on both sides, the side channel's datagrams through the relay too,
2 % of them lost and 2 % of TCP's chunks held back a retransmission: both
screens show one match.

- The client's screen shows the server's fighter's health as the server's
  screen does, once obstacles have struck it.
- Every checksum of a confirmed state that both sides computed agrees (the
  state holds the obstacles, the places and the healths), and neither side
  found a desync.
- Both show GAME OVER, and both traces name the same deciding frame and the
  same winner.
- A key's pose shows on its own screen after exactly the input delay, and on
  the other screen within max(delay, one way in frames + 1) + 1 frames (95 %
  of the presses; one frame more allowed on a machine busy with other
  tests); no rollback goes deeper than the window of 8, no tick stalls.
- Datagrams carried the inputs both ways.
- The client's player pauses once: its pause bit is used by the steps of
  both machines (and the checksums agree through it).
- Each game journalled the match into Replays/last.qsr; quelm-play-replay
  --verify plays both again on this build, and both end on the same state.

The figures for other round trips come from shared_match_table.py.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import shared_match  # noqa: E402
from harness import check  # noqa: E402

RTT_MS = 100


def test():
    server, client, boxes, healths = shared_match.play(RTT_MS, jitter_ms=5, udp=True, loss=0.02,
                                                       pause=True, replays=True)
    f = shared_match.figures(RTT_MS, server, client)
    print("figures:", f, flush=True)
    check(healths["lost"], "the server's fighter loses health under the obstacles")
    check(healths["agreed"], "the client's screen shows the server's fighter's health as the "
          "server's does")
    check(boxes.get("server", (0, ""))[1] == "GAME OVER" and
          boxes.get("client", (0, ""))[1] == "GAME OVER", "both show GAME OVER (%s)" % boxes)
    check(server.end is not None and server.end == client.end,
          "both name the same deciding frame and winner (%s, %s)" % (server.end, client.end))
    check(server.end is not None and server.end[1] == 2,
          "the client's fighter wins (the server's Big takes every obstacle)")
    check(f["checks"] >= 10, "checksums were compared (%d)" % f["checks"])
    check(f["wrong"] == 0 and f["desyncs"] == 0,
          "every checksum agrees (%d of %d differ, %d desyncs)" % (f["wrong"], f["checks"], f["desyncs"]))
    check(f["a_n"] > 5 and f["a_min"] == f["a_max"] == f["delay"],
          "a key's own pose after exactly the delay (%s to %s frames, delay %d)"
          % (f["a_min"], f["a_max"], f["delay"]))
    # Wall time from one game's read to the other's present: a machine busy
    # with other tests adds to it, so one frame of slack here (the table's
    # runs, on a quiet machine, hold the bound itself).
    check(f["b_n"] > 5 and f["b_p95"] <= f["b_bound"] + 1,
          "the other side's key within %d frames at p95 (%.1f; bound %d)"
          % (f["b_bound"] + 1, f["b_p95"], f["b_bound"]))
    check(f["depth"] <= 8, "no rollback deeper than 8 frames (%d)" % f["depth"])
    # Stalls are the session's: ticks that stepped nothing for want of the
    # peer's inputs. (A present that came late on a busy machine is no stall.)
    check(f["stalls"] == 0, "no stalls (%d ticks; %d presents over 50 ms apart)"
          % (f["stalls"], f["freezes"]))
    # The client's pause is its input's bit: the server's steps used it too,
    # frames went on meanwhile, and the checksums above prove both stopped
    # the match at the same frame.
    on_client = shared_match.paused_frames(client, 4)
    on_server = shared_match.paused_frames(server, 4)
    check(len(on_client) > 20 and len(on_server) > 20,
          "the client's pause went into both sides' steps (%d and %d frames)"
          % (len(on_client), len(on_server)))
    check(server.datagrams > 100 and client.datagrams > 100,
          "datagrams carried inputs both ways (%s taken by the server, %s by the client)"
          % (server.datagrams, client.datagrams))
    for name, trace in (("server", server), ("client", client)):
        status, said, _ = trace.replay
        check(status == 0 and "fighter 2 won" in said,
              "--verify plays the %s's replay of the shared match to its end (%s: %s)" % (name, status, said))
    check(server.replay[2] is not None and server.replay[2] == client.replay[2],
          "both replays end on the same state (%s, %s)" % (server.replay[2], client.replay[2]))


if __name__ == "__main__":
    harness.main(test)
