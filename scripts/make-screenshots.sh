#!/bin/sh
# Remakes the README's screenshots (docs/menu.png, docs/controls.png,
# docs/match.png) from the real game under Xvfb, driven by xdotool.
#
#   sh scripts/make-screenshots.sh [build folder]
#
# The build folder defaults to build/ and is built first.
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target quelm-skydrift quelm-make-demo-content >/dev/null
exec /usr/bin/python3 tools/make_screenshots.py "$build" docs
