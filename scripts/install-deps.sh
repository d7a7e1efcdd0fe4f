#!/bin/sh
# Installs the Debian 12 packages that are missing.
#
#   sh scripts/install-deps.sh play   what building and running the game and
#                                     its demo content need
#   sh scripts/install-deps.sh [all]  that and what the tests, benchmarks,
#                                     fuzzing and packaging need
#
# Calls no apt at all when nothing is missing; uses sudo when not root; waits
# while another package tool holds the dpkg lock.
set -e
PLAY_PACKAGES="cmake g++ make pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
  libsdl2-mixer-dev libsquish-dev libfontconfig-dev libpng-dev libx11-dev
  fonts-urw-base35 fonts-dejavu-core"
DEVELOPER_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick python3 python3-pil sox procps
  desktop-file-utils dpkg-dev lintian appstream man-db"
case "${1:-all}" in
  play) PACKAGES=$PLAY_PACKAGES ;;
  all) PACKAGES="$PLAY_PACKAGES $DEVELOPER_PACKAGES" ;;
  *) echo "usage: sh scripts/install-deps.sh [play|all]" >&2; exit 2 ;;
esac
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" = 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "these packages are missing and installing them needs root (or sudo):$missing" >&2
  exit 1
fi
# apt waits up to ten minutes for a dpkg lock held by another package tool
# (an unattended upgrade, a second install); the package lists' lock is
# waited for here.
tries=0
until $SUDO apt-get -o DPkg::Lock::Timeout=600 update; do
  tries=$((tries + 1))
  [ "$tries" -lt 20 ] || exit 1
  echo "apt-get update failed; trying again in 30 s" >&2
  sleep 30
done
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y \
  --no-install-recommends $missing
