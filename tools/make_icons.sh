#!/usr/bin/env bash
# Draws the program's icons again with the game's own tank and moon: the PNG files the install puts in
# the desktop's icon theme and the web page offers for a home screen (packaging/icons), and the
# window's icon (src/program/game_icon_data.cpp).
# Usage: tools/make_icons.sh [BUILD_DIR]   (default: build/test; it is built there first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
cmake --build "$build" --target kovrel-icons -j8 >/dev/null
"$build/tools/kovrel-icons" packaging/icons src/program/game_icon_data.cpp
