"""Prints the table of the shared match's figures: two games of this build
through the delaying relay at round trips of 0, 40, 100 and 200 ms (with 0 to
10 ms of jitter each way), keys scripted on both sides, one match each.

  (a) frames from a local key to its pose on the local screen (= the delay)
  (b) frames from the other side's key to its pose here, 95th percentile,
      against max(delay, ceil(one way / 16.7 ms) + 1) + 1
  (c) the deepest rollback (at most 8) and the ticks that stalled
  (d) checksums of confirmed states compared, and how many differed
  (e) the deciding frame and winner each side named

Usage (from a build folder, as the e2e tests run):
  QUELM_BUILD_DIR=. QUELM_SOURCE_DIR=.. python3 ../tests/e2e/shared_match_table.py [runs]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import shared_match  # noqa: E402

# Round trip and jitter each way (ms), the side channel, loss (of datagrams,
# and of TCP chunks held back a retransmission).
CASES = [(0, 0, False, 0.0), (40, 10, False, 0.0), (100, 10, False, 0.0), (200, 10, False, 0.0),
         (100, 10, False, 0.02), (200, 10, False, 0.02), (100, 10, True, 0.02), (200, 10, True, 0.02)]


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    rows = []
    for rtt, jitter, udp, loss in CASES:
        for run in range(runs):
            server, client, boxes, _ = shared_match.play(rtt, jitter_ms=jitter, udp=udp, loss=loss)
            f = shared_match.figures(rtt, server, client)
            f["jitter"] = jitter
            f["link"] = "%s, %g %% loss" % ("UDP + TCP" if udp else "TCP", loss * 100)
            f["boxes"] = "%s/%s" % (boxes.get("server", (0, "-"))[1], boxes.get("client", (0, "-"))[1])
            rows.append(f)
            print("rtt %d ms, run %d: %s" % (rtt, run + 1, f), flush=True)
    print()
    print("| RTT (jitter) | link | delay | (a) local key → pose | (b) remote key → pose, p95 (bound) | "
          "(c) max rollback, stalls (freezes > 50 ms) | (d) checksums agreed | (e) deciding frame, winner |")
    print("|---|---|---|---|---|---|---|---|")
    for f in rows:
        a = "%s" % f["a_min"] if f["a_min"] == f["a_max"] else "%s–%s" % (f["a_min"], f["a_max"])
        b = "%.1f (≤ %d)" % (f["b_p95"], f["b_bound"]) if f["b_p95"] is not None else "-"
        same = "same" if f["end_server"] == f["end_client"] and f["end_server"] else "DIFFER"
        end = ("%d, fighter %d (%s on both)" % (f["end_server"][0], f["end_server"][1], same)
               if f["end_server"] else "- (%s)" % f["boxes"])
        print("| %d ms (0–%d) | %s | %d | %s frames (%d keys) | %s frames (%d keys) | %d, %d (%d) |"
              " %d of %d | %s |" % (f["rtt"], f["jitter"], f["link"], f["delay"], a, f["a_n"], b, f["b_n"],
                                    f["depth"], f["stalls"], f["freezes"], f["checks"] - f["wrong"],
                                    f["checks"], end))


if __name__ == "__main__":
    harness.main(main)
