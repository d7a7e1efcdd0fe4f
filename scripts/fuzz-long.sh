#!/bin/sh
# Runs every fuzz harness (or the ones named) for a long time, in parallel:
#
#   sh scripts/fuzz-long.sh seconds 3600 [harness ...]
#   sh scripts/fuzz-long.sh runs 10000000 [harness ...]
#
# Builds the fuzz build (build-fuzz, clang) first. Each harness works in its own
# corpus folder under build-fuzz/long-runs/<harness>/ (seeded by
# fuzz/make_corpus.sh and kept between runs), logs to
# build-fuzz/long-runs/<harness>.log and writes crashing inputs next to it as
# <harness>-crash-*. QUELM_FUZZ_JOBS=<n> (default 1) splits each harness into n
# processes sharing its corpus, with the runs divided among them; their logs are
# build-fuzz/long-runs/<harness>.work/fuzz-<k>.log. QUELM_FUZZ_FORK=<n> instead runs
# libFuzzer's fork mode with n workers, which keeps going past timeouts, running
# out of memory and crashes (each one is still written as an artifact): for a
# harness whose known faults would otherwise stop every run. The summary lists
# each process's last line: runs (#N), coverage (cov) and features (ft).
# QUELM_FUZZ_FLAGS adds libFuzzer flags and QUELM_FUZZ_ASAN AddressSanitizer
# options (for instance -detect_leaks=0 and detect_leaks=0 while a known leak
# is still being mended).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ $# -lt 2 ] || { [ "$1" != seconds ] && [ "$1" != runs ]; }; then
  echo "usage: $0 seconds|runs <count> [harness ...]" >&2
  exit 2
fi
kind=$1
count=$2
shift 2
build=build-fuzz
cmake -S . -B "$build" -DQUELM_FUZZ=ON -DQUELM_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
. "$root/fuzz/fuzz_env.sh"
if [ -n "$QUELM_FUZZ_ASAN" ]; then ASAN_OPTIONS=$ASAN_OPTIONS:$QUELM_FUZZ_ASAN; fi
QUELM_FUZZ_LIMITS="$QUELM_FUZZ_LIMITS ${QUELM_FUZZ_FLAGS:-}"

harnesses=$*
[ -n "$harnesses" ] || harnesses=$(cd "$build/fuzz" && ls fuzz_* | grep -v '\.' || true)
jobs=${QUELM_FUZZ_JOBS:-1}
out=$build/long-runs
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
sh fuzz/make_corpus.sh "$build" "$seeds" >/dev/null
mkdir -p "$out"
if [ "$kind" = seconds ]; then
  bound="-max_total_time=$count"
elif [ -n "$QUELM_FUZZ_FORK" ]; then
  bound="-runs=$count"
else
  bound="-runs=$(( (count + jobs - 1) / jobs ))"
fi

pids=""
for h in $harnesses; do
  mkdir -p "$out/$h" "$out/$h.work"
  if [ -d "$seeds/$h" ]; then cp -n "$seeds/$h"/* "$out/$h/" 2>/dev/null || true; fi
  # Each harness runs in a folder of its own, nearly empty: the character
  # loader looks up its texture paths there, and a full folder (a corpus)
  # would make every lookup slow.
  corpus=$root/$out/$h
  prefix=$root/$out/$h-
  if [ -n "$QUELM_FUZZ_FORK" ]; then
    (cd "$out/$h.work" && "$root/$build/fuzz/$h" $QUELM_FUZZ_LIMITS -timeout=5 $bound \
       -fork="$QUELM_FUZZ_FORK" -ignore_timeouts=1 -ignore_ooms=1 -ignore_crashes=1 \
       -artifact_prefix="$prefix" "$corpus" >"$root/$out/$h.log" 2>&1) &
  elif [ "$jobs" -gt 1 ]; then
    # -jobs writes fuzz-<k>.log into the working folder.
    (cd "$out/$h.work" && "$root/$build/fuzz/$h" $QUELM_FUZZ_LIMITS $bound -jobs="$jobs" \
       -workers="$jobs" -artifact_prefix="$prefix" -print_final_stats=1 "$corpus" \
       >"$root/$out/$h.log" 2>&1) &
  else
    (cd "$out/$h.work" && "$root/$build/fuzz/$h" $QUELM_FUZZ_LIMITS $bound \
       -artifact_prefix="$prefix" -print_final_stats=1 "$corpus" >"$root/$out/$h.log" 2>&1) &
  fi
  pids="$pids $!"
done
status=0
for pid in $pids; do wait "$pid" || status=1; done

for h in $harnesses; do
  for log in "$out/$h.log" "$out/$h.work"/fuzz-*.log "$out/$h"/fuzz-*.log; do
    [ -f "$log" ] || continue
    last=$(grep -a -E '^#[0-9]+' "$log" | tail -1)
    if [ -n "$last" ]; then echo "$h ($(basename "$log")): $last"; fi
  done
  ls "$out/$h"-crash-* "$out/$h"-leak-* "$out/$h"-oom-* "$out/$h"-timeout-* 2>/dev/null || true
done
exit $status
