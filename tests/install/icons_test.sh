#!/usr/bin/env bash
# The committed icons are what the game draws today: the icon tool run again gives the same pictures
# and the same window icon source (tools/make_icons.sh makes them again after a change).
# Usage: icons_test.sh KOVREL_ICONS SOURCE_DIR
set -u
tool=${1:?usage: icons_test.sh KOVREL_ICONS SOURCE_DIR}
source_dir=${2:?usage: icons_test.sh KOVREL_ICONS SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $* (tools/make_icons.sh draws them again)" >&2
    exit 1
}

"$tool" "$work/icons" "$work/game_icon_data.cpp" || fail "the icon tool failed"
cmp -s "$work/game_icon_data.cpp" "$source_dir/src/program/game_icon_data.cpp" ||
    fail "src/program/game_icon_data.cpp is not the window icon the game draws"
count=0
for drawn in "$work"/icons/*.png; do
    committed=$source_dir/packaging/icons/$(basename "$drawn")
    [ -f "$committed" ] || fail "packaging/icons lacks $(basename "$drawn")"
    differ=$(compare -metric AE "$drawn" "$committed" null: 2>&1)
    [ "$differ" = 0 ] || fail "packaging/icons/$(basename "$drawn") differs in $differ pixels"
    count=$((count + 1))
done
[ "$count" = "$(ls "$source_dir"/packaging/icons/*.png | wc -l)" ] || fail "packaging/icons holds icons the tool does not draw"
echo "PASS: $count icons and the window icon are up to date"
