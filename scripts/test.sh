#!/bin/sh
# Installs what is missing, builds and runs every test.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"
cd build && ctest --output-on-failure -j"$(nproc)"
