#!/bin/sh
# Builds the libraries the Windows build of the game links (SDL2, SDL2_image,
# SDL2_ttf with FreeType, SDL2_mixer, libsquish) from Debian 12's own source
# packages with the mingw-w64 cross compiler, once, into a cache folder named
# by the source versions and this recipe. Prints the folder (the prefix the
# game's CMake build is pointed at) on its last line.
#
# Usage: windows-deps.sh [CACHE_ROOT]   (default QUELM_WINDOWS_CACHE, else
# $XDG_CACHE_HOME/quelm-windows or ~/.cache/quelm-windows)
#
# Only what the game uses is built: SDL2_image with its stb decoders (BMP, PNG
# TGA, JPG; no outside image library), SDL2_mixer for waves only, FreeType
# without HarfBuzz, PNG, bzip2, zlib or Brotli. No binary comes from anywhere
# but Debian's archive, and nothing is kept in the repository.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [ -n "${XDG_CACHE_HOME:-}" ]; then
  default_cache=$XDG_CACHE_HOME/quelm-windows
elif [ -n "${HOME:-}" ]; then
  default_cache=$HOME/.cache/quelm-windows
else
  default_cache=$root/build-windows/deps
fi
cache_root=${1:-${QUELM_WINDOWS_CACHE:-$default_cache}}
jobs=${QUELM_JOBS:-$(nproc)}
SOURCES="libsdl2 libsdl2-image libsdl2-ttf freetype libsdl2-mixer libsquish"
if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi

say() { echo "windows-deps: $*" >&2; }

# --- a deb-src entry for every deb entry of the machine's Debian sources -------
# Same URIs, suites, components and keys; Debian 12 keeps them either in the
# deb822 file debian.sources or in the one-line sources.list.
SRC_LIST=/etc/apt/sources.list.d/quelm-skydrift-src
write_src_entries() {
  if [ -s /etc/apt/sources.list.d/debian.sources ]; then
    awk '
      BEGIN { RS = ""; ORS = "\n\n" }
      {
        # Only enabled blocks whose Types hold "deb" are copied.
        keep = 0; out = ""
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          line = lines[i]
          if (line ~ /^#/) continue
          if (line ~ /^Types:/) {
            if (line ~ /[: ]deb( |$)/) keep = 1
            line = "Types: deb-src"
          }
          if (line ~ /^Enabled:[ ]*no/) keep = 0
          out = out line "\n"
        }
        if (keep) printf "%s\n", out
      }' /etc/apt/sources.list.d/debian.sources >"$1.sources.new"
    [ -s "$1.sources.new" ] && mv "$1.sources.new" "$1.sources" && return 0
    rm -f "$1.sources.new"
  fi
  if [ -s /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$1.list.new"
    [ -s "$1.list.new" ] && mv "$1.list.new" "$1.list" && return 0
    rm -f "$1.list.new"
  fi
  say "no Debian entry in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"
  return 1
}

# The versions the archive offers; empty when the source index is missing.
source_versions() {
  for s in $SOURCES; do
    v=$(apt-cache showsrc "$s" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)
    [ -n "$v" ] || return 1
    printf '%s=%s\n' "$s" "$v"
  done
}

versions=$(source_versions) || versions=""
if [ -z "$versions" ]; then
  say "adding deb-src entries beside the machine's Debian sources"
  if [ -n "$SUDO" ]; then
    tmp=$(mktemp -d)
    write_src_entries "$tmp/src"
    $SUDO cp "$tmp"/src.* /etc/apt/sources.list.d/
    rm -rf "$tmp"
    for f in /etc/apt/sources.list.d/src.*; do
      [ -e "$f" ] && $SUDO mv "$f" "$SRC_LIST.${f##*.}"
    done
  else
    write_src_entries "$SRC_LIST"
  fi
  # A third-party source that fails to answer does not matter here: what
  # counts is whether Debian's source index arrived.
  $SUDO apt-get update >&2 || true
  versions=$(source_versions) || { say "the archive has no source packages for: $SOURCES"; exit 1; }
fi

# The key: the source versions, the cross compiler's version and this recipe.
compiler_version=$(x86_64-w64-mingw32-gcc-posix -dumpversion)
key=$( { echo "$versions"; echo "gcc=$compiler_version";
         cat "$0" "$root/cmake/mingw-w64.cmake"; } | sha256sum | cut -c1-16)
prefix="$cache_root/$key"
if [ -f "$prefix/.complete" ]; then
  say "cached: $prefix"
  echo "$prefix"
  exit 0
fi

say "building into $prefix with $jobs jobs:"
echo "$versions" | sed 's/^/  /' >&2
started=$(date +%s)
rm -rf "$prefix"
mkdir -p "$prefix"
work="$prefix/.work"
mkdir -p "$work"
cd "$work"
for s in $SOURCES; do
  apt-get source --only-source "$s" >apt-source-"$s".log 2>&1 || {
    cat apt-source-"$s".log >&2
    exit 1
  }
done

toolchain="$root/cmake/mingw-w64.cmake"
# One configure, build and install of a CMake project into the prefix.
cmake_build() {
  name=$1
  src=$2
  shift 2
  say "building $name"
  cmake -S "$src" -B "build-$name" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" >"build-$name.log" 2>&1 &&
  cmake --build "build-$name" -j"$jobs" >>"build-$name.log" 2>&1 &&
  cmake --install "build-$name" >>"build-$name.log" 2>&1 || {
    tail -n 40 "build-$name.log" >&2
    say "$name failed; its log is $work/build-$name.log"
    exit 1
  }
}
dir_of() { find . -maxdepth 1 -type d -name "$1-[0-9]*" | sort | tail -n 1; }

cmake_build sdl2 "$(dir_of libsdl2)" \
  -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF \
  -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_SENSOR=OFF -DSDL_HAPTIC=OFF -DSDL_POWER=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF

cmake_build freetype "$(dir_of freetype)" \
  -DBUILD_SHARED_LIBS=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BROTLI=ON

cmake_build sdl2-ttf "$(dir_of libsdl2-ttf)" \
  -DBUILD_SHARED_LIBS=ON -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF

cmake_build sdl2-image "$(dir_of libsdl2-image)" \
  -DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF \
  -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_TGA=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_JPG_SAVE=OFF \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF \
  -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF

cmake_build sdl2-mixer "$(dir_of libsdl2-mixer)" \
  -DBUILD_SHARED_LIBS=ON -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_WAVE=ON -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_GME=OFF \
  -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_VORBIS=OFF

cmake_build squish "$(dir_of libsquish)" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_WITH_SSE2=ON \
  -DBUILD_SQUISH_EXTRA=OFF

# The test frameworks come from Debian's own googletest source package as the
# Linux build's do (installed by install-deps.sh).
if [ -d /usr/src/googletest ]; then
  cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
fi

# The SDL libraries install their licences themselves; FreeType's (the FTL,
# whose credit line the zip's licence file carries) and libsquish's are
# copied beside them.
mkdir -p "$prefix/share/licenses/freetype" "$prefix/share/licenses/squish"
cp "$(dir_of freetype)/docs/FTL.TXT" "$prefix/share/licenses/freetype/"
cp "$(dir_of libsquish)/LICENSE.txt" "$prefix/share/licenses/squish/"
echo "$versions" >"$prefix/versions.txt"
rm -rf "$work"
elapsed=$(( $(date +%s) - started ))
echo "$elapsed" >"$prefix/build-seconds.txt"
touch "$prefix/.complete"
say "built in ${elapsed} s: $prefix"
echo "$prefix"
