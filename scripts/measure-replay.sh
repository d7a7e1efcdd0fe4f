#!/bin/sh
# The size of a recorded 10-minute match against the computer and the time
# quelm-play-replay --verify takes to play it again (the median of five runs).
#
#   sh scripts/measure-replay.sh [build-dir] [minutes]
set -e
build=${1:-build}
minutes=${2:-10}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$build/quelm-make-demo-content" "$folder" >/dev/null
"$build/quelm-record-match" "$folder" "$minutes" >/dev/null
replay="$folder/Replays/last.qsr"
bytes=$(wc -c <"$replay")
times=""
for run in 1 2 3 4 5; do
  start=$(date +%s.%N)
  "$build/quelm-play-replay" --verify "$replay" >/dev/null
  end=$(date +%s.%N)
  times="$times $(echo "$end - $start" | bc)"
done
median=$(echo $times | tr ' ' '\n' | sort -n | sed -n 3p)
echo "a $minutes-minute match: $bytes bytes ($(echo "scale=1; $bytes / 1024" | bc) KiB)"
echo "verify: ${median} s (median of 5:$times)"
