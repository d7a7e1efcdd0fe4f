#!/bin/sh
# Prints the link closure of game objects: starting from an object, the objects
# of the game's libraries that the linker must bring in to resolve its
# undefined symbols, and theirs in turn. Platform objects are not counted (the
# platform is below every game object); the count includes the object itself.
#
# Usage: link-closure.sh [--why] BUILD_DIR [object...]
#   An object is named by its source ("shell/errors", "src/shell/errors.cpp")
#   or given as a path to a .o file. Without objects: the error table, the
#   clock, the settings reader and the character loader.
#   --why also prints, for each object brought in, the symbol that brought it.
# Only strong definitions count: an inline function or template defined weakly
# in many objects is resolved in the object that uses it.
set -eu
why=0
if [ "${1:-}" = --why ]; then
    why=1
    shift
fi
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 [--why] BUILD_DIR [object...]" >&2
    exit 2
fi
build=$1
shift
[ $# -gt 0 ] || set -- shell/errors shell/clock settings/settings_reader characters/character_loader

# The game's libraries: the content floor (when there is one) and the rest.
# Their members are what the linker chooses from; objects left on disk by an
# older layout of the build are not.
root=$(cd "$(dirname "$0")/.." && pwd)
libraries=$(ls "$build"/libquelm_content.a "$build"/libquelm_game_code.a 2>/dev/null || true)
if [ -z "$libraries" ]; then
    echo "link-closure: no game libraries in $build (build it first)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One line per symbol: "D object symbol" for a strong definition, "U object
# symbol" for a use; an object is named by its source, "shell/errors".
(cd "$root/src" && ls -- */*.cpp) >"$work/sources"
for library in $libraries; do
    nm -A "$library"
done | awk -v sources="$work/sources" '
    BEGIN {
        while ((getline path < sources) > 0) {
            sub(/\.cpp$/, "", path); stem = path; sub(/^.*\//, "", stem)
            object[stem ".cpp.o"] = path
        }
    }
    {
        split($1, place, ":"); member = object[place[2]]
        if (member == "") member = place[2]
        if ($2 ~ /^[TDBRGS]$/) print "D", member, $3
        else if ($2 == "U") print "U", member, $3
    }' >"$work/symbols"
objects=$(awk '{ print $2 }' "$work/symbols" | sort -u)

for wanted in "$@"; do
    case $wanted in
        *.o) stem=${wanted##*/}; stem=${stem%.cpp.o}
             start=$(echo "$objects" | grep "/$stem\$" || true) ;;
        *) stem=${wanted#src/}; stem=${stem%.cpp}
           start=$(echo "$objects" | grep -x "$stem" || true) ;;
    esac
    if [ -z "$start" ]; then
        echo "link-closure: no game object for $wanted" >&2
        exit 2
    fi
    awk -v start="$start" -v why="$why" '
        $1 == "D" { owner[$3] = $2; next }
        { uses[$2] = uses[$2] " " $3 }
        END {
            queue[1] = start; seen[start] = 1; count = 1
            for (head = 1; head <= count; head++) {
                n = split(uses[queue[head]], symbol, " ")
                for (i = 1; i <= n; i++) {
                    o = owner[symbol[i]]
                    if (o != "" && !seen[o]) {
                        seen[o] = 1; queue[++count] = o
                        reason[o] = symbol[i]; from[o] = queue[head]
                    }
                }
            }
            for (i = 1; i <= count; i++) list[i] = Short(queue[i])
            # Sorted for reading: the start first, then the others by name.
            for (i = 2; i <= count; i++) for (j = i + 1; j <= count; j++)
                if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
            line = ""
            for (i = 2; i <= count; i++) line = line " " list[i]
            printf "%s: %d objects\n  %s +%s\n", list[1], count, list[1], line == "" ? " nothing" : line
            if (why)
                for (i = 2; i <= count; i++)
                    printf "    %s: %s uses %s\n", Short(queue[i]), Short(from[queue[i]]), reason[queue[i]]
        }
        function Short(object) { return object }' "$work/symbols"
done
