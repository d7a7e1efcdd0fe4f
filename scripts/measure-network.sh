#!/bin/sh
# How smoothly the remote fighter moves: runs BM_RemoteSmoothness (bench/
# bench_remote_smoothness.cpp) at round trips of 0, 40, 100 and 200 ms with
# 0-10 ms of jitter each way, and prints the table the README quotes: the
# largest move of the drawn fighter 2 between two frames, as a multiple of
# the true path's largest step, and the mean distance between drawn and true
# place, for the old drawing (where the last position put it) and the new one.
#
#   scripts/measure-network.sh        (about a minute; $QUELM_BUILD_DIR or build/)
set -e
cd "$(dirname "$0")/.."
build="${QUELM_BUILD_DIR:-$PWD/build}"
bench="$build/bench/bench_remote_smoothness"
if [ ! -x "$bench" ]; then
  echo "$0: no $bench; build with benchmarks (cmake -S . -B build && cmake --build build)" >&2
  exit 2
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_filter='BM_RemoteSmoothness' --benchmark_format=json >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print("| round trip | largest jump, old | largest jump, new | mean error, old | mean error, new |")
print("|---|---|---|---|---|")
for r in runs:
    rtt = r["name"].split("/")[1]
    print("| %s ms | %.1fx | %.1fx | %.3f | %.3f |" % (
        rtt, r["old_jump_x"], r["new_jump_x"], r["old_error"], r["new_error"]))
PY
