#!/usr/bin/env bash
# Makes the README's screenshots again with kovrel-replay from the scripts in tools/screenshots: the
# main menu, a battle, the statistics, in docs/screenshots.
# Usage: tools/make_screenshots.sh [GAME_DIR]   (default: build/test/game, which holds kovrel-replay)
set -euo pipefail
cd "$(dirname "$0")/.."
game_dir=${1:-build/test/game}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
[ -x "$game_dir/kovrel-replay" ] || { echo "make_screenshots: no kovrel-replay in $game_dir" >&2; exit 1; }

for script in tools/screenshots/*.txt; do
    "$game_dir/kovrel-replay" --seed 2 --dir "$game_dir" --out "$out" "$script" >/dev/null ||
        { echo "make_screenshots: $script did not play to its end" >&2; exit 1; }
done
mkdir -p docs/screenshots
for name in menu battle statistics; do cp "$out/$name.png" "docs/screenshots/$name.png"; done
echo "docs/screenshots: menu.png battle.png statistics.png"
