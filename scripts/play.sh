#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from its game folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKOVREL_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target kovrel kovrel-replay game_data
cd build/release/game
exec ./kovrel
