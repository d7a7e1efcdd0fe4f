#!/bin/sh
# Prints which game folders include which others' headers, the two-way pairs
# among them, and the groups of folders that reach each other through their
# includes (a group of more than one folder is an include cycle). Then, when
# CMakeLists.txt names the floor's sources (CONTENT_SOURCES), the headers above
# the floor that its files include.
#
# Usage: include-pairs.sh [SOURCE_DIR]. Only quoted includes of a game folder's
# header ("shell/errors.h") count; the platform contract is below every folder.
set -eu
root=${1:-$(dirname "$0")/..}
cd "$root"
folders="shell settings characters match graphics menu input network sound"

for folder in $folders; do
    [ -d "src/$folder" ] || continue
    for file in src/"$folder"/*.cpp src/"$folder"/*.h; do
        [ -f "$file" ] || continue
        sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)/.*|\1|p' "$file" |
            while read -r included; do
                [ "$included" = "$folder" ] && continue
                case " $folders " in *" $included "*) echo "$folder $included" ;; esac
            done
    done
done | sort -u | awk -v folders="$folders" '
{ edge[$1, $2] = 1; edges++ }
END {
    n = split(folders, name, " ")
    printf "include edges (a folder -> the folders whose headers it includes): %d\n", edges
    for (i = 1; i <= n; i++) {
        line = ""
        for (j = 1; j <= n; j++) if (edge[name[i], name[j]]) line = line " " name[j]
        if (line != "") printf "  %-10s ->%s\n", name[i], line
    }
    pairs = 0; text = ""
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
        if (edge[name[i], name[j]] && edge[name[j], name[i]]) {
            pairs++; text = text sprintf("  %s <-> %s\n", name[i], name[j])
        }
    printf "two-way pairs: %d\n%s", pairs, text
    # Which folder reaches which, through any chain of includes.
    for (i = 1; i <= n; i++) for (j = 1; j <= n; j++) reach[i, j] = edge[name[i], name[j]]
    for (k = 1; k <= n; k++) for (i = 1; i <= n; i++) for (j = 1; j <= n; j++)
        if (reach[i, k] && reach[k, j]) reach[i, j] = 1
    groups = 0; largest = 0; text = ""
    for (i = 1; i <= n; i++) {
        if (placed[i]) continue
        members = name[i]; size = 1; placed[i] = 1
        for (j = i + 1; j <= n; j++)
            if (!placed[j] && reach[i, j] && reach[j, i]) { members = members " " name[j]; size++; placed[j] = 1 }
        if (size > 1) { groups++; text = text sprintf("  %s (%d folders)\n", members, size) }
        if (size > largest) largest = size
    }
    printf "include cycles (folders that reach each other): %d\n%s", groups, text
    printf "all %d folders in one cycle: %s\n", n, largest == n ? "yes" : "no"
}'

# The floor: the sources and headers CMakeLists.txt lists as CONTENT_SOURCES.
listed=$(sed -n '/^set(CONTENT_SOURCES/,/)/p' CMakeLists.txt | tr ' ()' '\n\n\n' | grep '^src/' || true)
[ -n "$listed" ] || exit 0
floor=$(echo "$listed" | grep '\.cpp$')
headers=$(echo "$listed" | grep '\.h$' | sed 's|^src/||')
echo "the floor: $(echo "$floor" | wc -l) sources and the headers" $headers
above=$(for file in $listed; do
    sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*/[a-z_]*\.h\)".*|\1|p' "$file" |
        while read -r included; do
            case $included in platform/*) continue ;; esac
            echo "$headers" | grep -qxF "$included" || echo "  ${file#src/} -> $included"
        done
done)
echo "floor files that include a header above the floor: $(echo "$above" | grep -c . || true)"
[ -z "$above" ] || echo "$above"
