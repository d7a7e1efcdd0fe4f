#!/bin/sh
# Installs what building and playing need (only when something is missing),
# builds, writes the demo content into run/ and starts the game there.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh play
# Every option is set: build/ may have been configured by the test command.
cmake -S . -B build -DQUELM_TESTS=OFF -DQUELM_SANITIZE=OFF -DQUELM_FUZZ=OFF
cmake --build build -j"$(nproc)"
mkdir -p run
[ -f run/quelm.ini ] || ./build/quelm-make-demo-content run
cd run && exec ../build/quelm-skydrift
