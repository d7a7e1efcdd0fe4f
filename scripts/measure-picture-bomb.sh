#!/bin/sh
# Peak memory and time of loading a picture-bomb pack (16384 x 16384 PNG
# frames of under a megabyte each) with quelm-check-character, one frame and
# five, for each build folder given (default build/), interleaved and as the
# median of several runs. Nothing is built here.
#
#   sh scripts/measure-picture-bomb.sh [--runs N] [BUILD_DIR...]
set -e
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then set -- build; fi
exec /usr/bin/python3 tools/measure_picture_bomb.py "$@"
