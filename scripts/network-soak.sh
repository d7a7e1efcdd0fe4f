#!/bin/sh
# Network soak: two games play each other over 127.0.0.1 through a relay that
# watches the stream, for the given number of seconds (600 unless given);
# then the relay cuts the connection in the middle of a message and both
# games must fall back to a local match and quit cleanly. Prints the
# exchanges per second and each game's memory at the start and the end.
#
#   scripts/network-soak.sh [seconds]
#
# The game is taken from $QUELM_BUILD_DIR (default: build/ in the checkout);
# QUELM_SOAK_SEED repeats a run's cut.
set -e
cd "$(dirname "$0")/.."
seconds="${1:-600}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac
build="${QUELM_BUILD_DIR:-$PWD/build}"
if [ ! -x "$build/quelm-skydrift" ] || [ ! -x "$build/quelm-make-demo-content" ]; then
  echo "$0: no game in $build; build it (cmake -S . -B build && cmake --build build)" \
       "or set QUELM_BUILD_DIR" >&2
  exit 2
fi
# SIGINT on overrun, so that the test's clean-up still stops both games.
QUELM_BUILD_DIR="$build" exec timeout -s INT -k 30 $((seconds + 300)) \
  /usr/bin/python3 tests/e2e/test_network_soak.py "$seconds"
