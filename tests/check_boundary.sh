#!/bin/sh
# Only the real backends (src/platform/sdl, and src/platform/posix or
# src/platform/win32 for the host) may see SDL, libsquish, fontconfig, POSIX
# and Windows. Game code, the contract headers, the stub
# backend and the tools reach the machine through platform.h (and
# platform_tools.h) alone, so the stub can stand in wherever the game is linked.
#
# Usage: check_boundary.sh SOURCE_DIR. Prints every offending include as
# file:line: text and fails when there is one.
set -u
root=${1:-.}
cd "$root" || exit 2

# Headers of SDL and its libraries, libsquish, fontconfig, POSIX and Windows
# (matched ignoring case, as Windows file names are).
machine='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL[^>"]*|SDL2/[^>"]*|squish\.h|fontconfig/[^>"]*|unistd\.h|sys/[^>"]*|fcntl\.h|pthread\.h|arpa/[^>"]*|netinet/[^>"]*|netdb\.h|poll\.h|dirent\.h|dlfcn\.h|windows\.h|winsock2?\.h|ws2[^>"]*\.h|win[a-z]*\.h|shlobj\.h|shellapi\.h|objbase\.h|io\.h|direct\.h|process\.h)[>"]'
# The real backends' own headers.
backend='^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/(sdl|posix|win32)/'

# The one exception: the demo-content generator writes its DXT textures with
# libsquish's compressor, which no platform operation offers.
allowed='^tools/make_demo_content\.cpp:[0-9]*:[[:space:]]*#[[:space:]]*include[[:space:]]*<squish\.h>'

checked=$(find src tools -type f \( -name '*.cpp' -o -name '*.h' \) \
    ! -path 'src/platform/sdl/*' ! -path 'src/platform/posix/*' ! -path 'src/platform/win32/*' | sort)
if [ -z "$checked" ]; then
    echo "check_boundary: no sources under $root/src" >&2
    exit 2
fi

found=$(
    for file in $checked; do
        grep -niE "$machine" "$file" | sed "s|^|$file:|"
        grep -nE "$backend" "$file" | sed "s|^|$file:|"
    done | grep -vE "$allowed"
)

if [ -n "$found" ]; then
    echo "Machine headers outside the real platform backends:" >&2
    echo "$found" >&2
    exit 1
fi
echo "check_boundary: $(echo "$checked" | wc -l) files clean"
exit 0
