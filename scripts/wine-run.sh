#!/bin/sh
# Runs a Windows program under Debian's wine64, in the project's own Wine
# prefix (build-windows/wineprefix unless WINEPREFIX names another), quietly
# and without offering to download Mono or Gecko. The CMake build for Windows
# uses it as CMAKE_CROSSCOMPILING_EMULATOR; the end-to-end tests start the
# Windows game through it.
#
# Usage: wine-run.sh PROGRAM.exe [ARGUMENT...]
#        wine-run.sh --wineserver ARGUMENT...   (the prefix's wineserver)
set -e
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=$(dirname "$here")/build-windows/wineprefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
if [ "${1:-}" = --wineserver ]; then
  shift
  server=$(command -v wineserver || true)
  [ -n "$server" ] || server=/usr/lib/wine/wineserver64
  exec "$server" "$@"
fi
mkdir -p "$WINEPREFIX"
exec "$wine" "$@"
