#!/bin/sh
# Installs what is missing, builds, writes the demo content into run/ and
# starts the game there.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DQUELM_TESTS=OFF
cmake --build build -j"$(nproc)"
mkdir -p run
[ -f run/quelm.ini ] || ./build/quelm-make-demo-content run
cd run && exec ../build/quelm-skydrift
