#!/bin/sh
# Builds Quelm Skydrift for 64-bit Windows on Debian 12 and packs it: a zip to
# unpack anywhere and an NSIS installer. Installs the cross toolchain, builds
# the libraries from Debian's source packages once (scripts/windows-deps.sh,
# cached by version), cross-builds the game, its pack checker and its unit
# tests (build-windows/game), and prints the paths of the two packages on its
# last two lines.
#
# Environment: QUELM_JOBS (parallel jobs, default all cores),
# QUELM_WINDOWS_CACHE (the library cache, default ~/.cache/quelm-windows).
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${QUELM_JOBS:-$(nproc)}
out=$root/build-windows

# The Linux build's packages (the demo content is drawn by the generator built
# for this machine), then those of scripts/windows-packages.txt.
sh scripts/install-deps.sh
missing=""
for p in $(grep -v '^#' scripts/windows-packages.txt); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

started=$(date +%s)
prefix=$(QUELM_JOBS=$jobs sh scripts/windows-deps.sh | tail -n 1)
deps_done=$(date +%s)

# The demo-content generator for this machine: the Linux build's when there is
# one (QUELM_LINUX_BUILD_DIR, build/ by default), else one built here.
linux_build=${QUELM_LINUX_BUILD_DIR:-$root/build}
generator=$linux_build/quelm-make-demo-content
if [ ! -x "$generator" ]; then
  cmake -S . -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DQUELM_TESTS=OFF >/dev/null
  cmake --build "$out/host" -j"$jobs" --target quelm-make-demo-content
  generator=$out/host/quelm-make-demo-content
fi

# The game for Windows, with its unit tests run under Wine. A build folder made
# with other libraries (a new cache key) is configured afresh: the paths found
# in it would still name the old ones.
fresh=""
if [ -f "$out/game/CMakeCache.txt" ] &&
   ! grep -qxF "QUELM_WINDOWS_DEPS:PATH=$prefix" "$out/game/CMakeCache.txt"; then
  fresh=--fresh
fi
cmake $fresh -S . -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
  -DQUELM_WINDOWS_DEPS="$prefix" -DQUELM_LINUX_BUILD_DIR="$linux_build" -DQUELM_HOST_MAKE_DEMO_CONTENT="$generator" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" -DQUELM_BENCH=OFF >/dev/null
cmake --build "$out/game" -j"$jobs"
game_done=$(date +%s)

# The two packages, from one staging of the installed files.
cmake --build "$out/game" --target quelm_windows_packages
echo "libraries: $((deps_done - started)) s (cached when 0-2), game: $((game_done - deps_done)) s" >&2
echo "$out/packages/quelm-skydrift-1.0-windows-x64.zip"
echo "$out/packages/quelm-skydrift-1.0-setup.exe"
