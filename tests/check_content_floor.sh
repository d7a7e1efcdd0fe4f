#!/bin/sh
# The pack checker stands on the floor of the game: it is built from every
# object of the content library (the readers of content files) and links the
# platform alone. So it must hold every name the floor defines, and none that
# the game above the floor defines (graphics, the match, the menu, input,
# network play, the shell's loops, the settings writer, sound playing): one of
# those in the binary means the floor reached up and something linked the game
# under it.
#
# Usage: check_content_floor.sh CHECKER FLOOR_OBJECTS GAME_OBJECTS
#   The object lists are separated by ";" (as CMake's $<TARGET_OBJECTS> gives
#   them) or by spaces. Prints each name found out of place, with the object
#   that defines it, and fails then.
set -eu
export LC_ALL=C
if [ $# -ne 3 ]; then
    echo "usage: $0 CHECKER FLOOR_OBJECTS GAME_OBJECTS" >&2
    exit 2
fi
checker=$1
floor=$(echo "$2" | tr ';' ' ')
game=$(echo "$3" | tr ';' ' ')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "symbol object" for each strong definition (weak ones, inline functions and
# templates, may be in any object that uses them).
strong() {
    for object in "$@"; do
        nm --defined-only "$object" | awk -v o="$object" '$2 ~ /^[TDBRGS]$/ { print $3, o }'
    done | sort -k1,1 -u
}
# The object's folder and name, as in "graphics/scene".
short() { sed 's|[^ ]*/src/\([^ ]*\)\.cpp\.o$|\1|'; }
readable() { if command -v c++filt >/dev/null 2>&1; then c++filt; else cat; fi; }

# shellcheck disable=SC2086
strong $floor >"$work/floor"
# shellcheck disable=SC2086
strong $game >"$work/game"
nm --defined-only "$checker" | awk '{ print $3 }' | sort -u >"$work/held"
if [ ! -s "$work/floor" ] || [ ! -s "$work/held" ]; then
    echo "check_content_floor: no symbols to compare (a stripped build?)" >&2
    exit 2
fi

status=0
missing=$(join -v 1 "$work/floor" "$work/held" | short | awk '{ print $2 ": " $1 }' | readable | sort)
if [ -n "$missing" ]; then
    echo "$(basename "$checker") lacks names of the floor (it must be built from all of it):" >&2
    echo "$missing" | sed 's/^/  /' >&2
    status=1
fi
above=$(join "$work/game" "$work/held" | short | awk '{ print $2 ": " $1 }' | readable | sort)
if [ -n "$above" ]; then
    echo "$(basename "$checker") holds names the game above the floor defines:" >&2
    echo "$above" | sed 's/^/  /' >&2
    status=1
fi
[ $status -eq 0 ] && echo "check_content_floor: $(basename "$checker") holds the $(wc -l <"$work/floor") names of the floor and none of the $(wc -l <"$work/game") of the game above it"
exit $status
