#!/bin/sh
# The match (src/match) is the simulation and stands on the floor alone: the
# settings record, the characters' data, the error table and the clock, and
# the platform's types. It never reaches the input, sound, network, graphics,
# menu or the shell that drive it, so a step cannot read or touch them.
#
# Usage: check_match_includes.sh SOURCE_DIR. Prints every include outside
# that floor as file:line: text and fails when there is one.
set -u
root=${1:-.}
cd "$root" || exit 2

# The game's own headers a match file may include.
allowed='^"(match/[A-Za-z0-9_]+\.h|settings/settings\.h|characters/characters\.h|shell/errors\.h|shell/clock\.h|platform/platform\.h)"$'

files=$(find src/match -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ -z "$files" ]; then
    echo "check_match_includes: no sources under $root/src/match" >&2
    exit 2
fi

found=$(
    for file in $files; do
        grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | while IFS= read -r line; do
            target=$(printf '%s\n' "$line" | sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]*").*/\1/')
            printf '%s\n' "$target" | grep -qE "$allowed" || printf '%s:%s\n' "$file" "$line"
        done
    done
)

if [ -n "$found" ]; then
    echo "The match includes more than the floor and the platform:" >&2
    echo "$found" >&2
    exit 1
fi
echo "check_match_includes: $(echo "$files" | wc -l) files clean"
exit 0
