#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from its game folder (--web: on a web page).
set -euo pipefail
cd "$(dirname "$0")/.."

# --web: the game on a web page, built into build/web/site/ and served on this machine.
if [ "${1:-}" = --web ]; then
    scripts/install-deps.sh web
    emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/web -j"$(nproc)"
    exec node web/serve.mjs build/web/site 8000
fi

scripts/install-deps.sh play
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKOVREL_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target kovrel kovrel-replay game_data game_site
cd build/release/game
exec ./kovrel
