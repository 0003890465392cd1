#!/usr/bin/env bash
# Configures (when it has no cache yet) and builds one of the build folders the tests run on:
#   test      build/test: GCC, Release, the optimisation the play command builds; the benchmarks too
#   sanitize  build/sanitize-clang: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the
#             fuzzers' coverage and the fuzzers, assertions kept, its compile commands for clang-tidy
#   web       build/web: the page, with emscripten's toolchain
# A new folder is made with Ninja, which compiles a layer while the layers below it still link. A
# folder made before keeps its settings, and cmake --build configures it again when the build files
# change: configuring it here each time would rewrite it under the stages that run from it at once.
# Usage: scripts/build.sh test|sanitize|web [--configure | OPTIONS of cmake --build, such as --target NAME]
# (--configure: only the configuring, for what needs no more than the compile commands)
set -euo pipefail
cd "$(dirname "$0")/.."

name=${1:?usage: scripts/build.sh test|sanitize|web [OPTIONS of cmake --build]}
shift
case $name in
test) dir=build/test configure=(cmake -DCMAKE_BUILD_TYPE=Release) ;;
sanitize)
    # -O1 and line tables only: quick to build and to run, and every report still names its line.
    dir=build/sanitize-clang
    configure=(cmake -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo
               "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
               -DKOVREL_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON) ;;
web) dir=build/web configure=(emcmake cmake -DCMAKE_BUILD_TYPE=Release) ;;
*) echo "scripts/build.sh: no build named $name" >&2; exit 2 ;;
esac
# What was compiled once, in this clone or another, is compiled again only when its input changed
# (ccache, its cache in ~/.cache/ccache).
cache=$(command -v ccache || true)
[ -f "$dir/CMakeCache.txt" ] || "${configure[@]}" -DKOVREL_COMPILER_CACHE="$cache" -G Ninja -S . -B "$dir" >/dev/null
[ "${1:-}" != --configure ] || exit 0
cmake --build "$dir" -j"${JOBS:-$(nproc)}" "$@"
