#!/bin/sh
# Builds the game for a Debian package (a release build with Debian's
# hardening flags, in build-deb/) and makes the package with cpack. Prints
# the path of the .deb; install it with `sudo dpkg -i` and remove it with
# `sudo dpkg -r quelm-skydrift`.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
build=build-deb
# The flags Debian builds its own packages with, hardening included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELM_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
rm -f "$build"/packages/*.deb
(cd "$build" && cpack -G DEB -B "$(pwd)/packages") >&2
ls "$(pwd)/$build"/packages/*.deb
