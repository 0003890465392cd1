#!/usr/bin/env bash
# The browser tests: builds the web folder into build/web/ (emscripten's toolchain), installs the test
# tools pinned in package-lock.json, then plays the page in headless chromium against kovrel-replay, with
# a keyboard and a mouse and on emulated touch screens, and tests what the browser keeps.
# Usage: tests/web/run.sh GAME_DIR   (the desktop game folder, with kovrel-replay)
set -euo pipefail
game_dir=$(realpath "${1:?usage: tests/web/run.sh GAME_DIR}")
cd "$(dirname "$0")/../.."

emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/web -j"$(nproc)" >/dev/null
# The page into the game folder's site/, which the relay of kovrel --host serves, as the game folder's
# build lays it (without building there: the test command runs the folder's other tests meanwhile).
cmake -DFROM="$PWD/build/web/site" -DTO="$game_dir/site" -P cmake/game_site.cmake

# No browser download: the tests drive the installed chromium.
if [ ! -d tests/web/node_modules/puppeteer-core ] || [ tests/web/package-lock.json -nt tests/web/node_modules ]; then
    (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

KOVREL_SITE=$PWD/build/web/site KOVREL_GAME_DIR=$game_dir node --test tests/web/*.test.mjs
