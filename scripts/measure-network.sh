#!/bin/sh
# How smoothly the remote fighter moves: runs bench/bench_remote_smoothness.cpp
# at round trips of 0, 40, 100 and 200 ms with 0-10 ms of jitter each way,
# each benchmark $QUELM_REPETITIONS times (3 by default), and prints the
# medians as the tables of docs/performance.md:
#   - a player tapping direction keys: the largest move of the drawn fighter 2
#     between two frames, as a multiple of the true path's largest step, and
#     the mean distance between drawn and true place, for the old drawing
#     (where the last position put it) and the new one;
#   - a pause of this side in the middle: the largest distance between drawn
#     and true place in the second after the first position that follows it;
#   - a fighter that jumps 0.3 units and stands: how far the drawn fighter
#     goes past the place it jumped to, how long it takes to be within 0.01
#     of it, and the same after a first position 0.75 units away.
# Then, unless --bench-only is given, two real games through a delaying relay
# give the first table's figures beside the benchmark's
# (scripts/measure-network-games.py).
#
#   scripts/measure-network.sh [--bench-only]
#       (about 7 minutes, the games 8 more; $QUELM_BUILD_DIR or build/)
set -e
cd "$(dirname "$0")/.."
build="${QUELM_BUILD_DIR:-$PWD/build}"
bench="$build/bench/bench_remote_smoothness"
repetitions="${QUELM_REPETITIONS:-3}"
if [ ! -x "$bench" ]; then
  echo "$0: no $bench; build with benchmarks (cmake -S . -B build && cmake --build build)" >&2
  exit 2
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out"
/usr/bin/python3 - "$out" "$repetitions" <<'PY'
import json, sys
runs = [r for r in json.load(open(sys.argv[1]))["benchmarks"]
        if r.get("aggregate_name", "median") == "median"]
def rows(name):
    for r in runs:
        if r["name"].split("/")[0] == name:
            yield r["name"].split("/")[1], r
print("Median of %s runs each.\n" % sys.argv[2])
print("| round trip | largest jump, old | largest jump, new | mean error, old | mean error, new |")
print("|---|---|---|---|---|")
for rtt, r in rows("BM_RemoteSmoothness"):
    print("| %s ms | %.1fx | %.1fx | %.3f | %.3f |" % (
        rtt, r["old_jump_x"], r["new_jump_x"], r["old_error"], r["new_error"]))
print()
print("| round trip | after a pause: largest error, old | largest error, new |")
print("|---|---|---|")
for rtt, r in rows("BM_RemotePause"):
    print("| %s ms | %.3f | %.3f |" % (rtt, r["pause_peak_old"], r["pause_peak_new"]))
print()
print("| round trip | jump of 0.3: overshoot, new | on the spot after, old | on the spot after, new "
      "| first position 0.75 away: on the spot after, new |")
print("|---|---|---|---|---|")
for rtt, r in rows("BM_RemoteTeleport"):
    print("| %s ms | %.3f | %.0f ms | %.0f ms | %.0f ms |" % (
        rtt, r["overshoot_new"], r["settle_old_ms"], r["settle_new_ms"], r["first_settle_new_ms"]))
PY
if [ "$1" != "--bench-only" ]; then
  echo
  /usr/bin/python3 scripts/measure-network-games.py
fi
