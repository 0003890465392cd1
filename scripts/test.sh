#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything (benchmarks included) and runs
# every test with GCC and again with clang, runs clang-tidy, then runs the suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror

# The same optimisation as the play command builds, so that what players run is what is tested.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/test -j"$jobs"
(cd build/test && ctest --output-on-failure -j"$jobs")

# The same game on a web page, in headless chromium against kovrel-replay.
tests/web/run.sh build/test/game

# The same with clang, whose compile commands clang-tidy then reads (.clang-tidy holds the checks).
CXX=clang++ cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build/clang -j"$jobs"
(cd build/clang && ctest --output-on-failure -j"$jobs")
# A file whose text passed before is not looked at again (tools/tidy.py).
tools/tidy.py build/clang "$jobs"

# The window test drives a real X server whose libraries are not built with the sanitizers.
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKOVREL_SANITIZE=ON -DKOVREL_BENCH=OFF >/dev/null
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize && ctest --output-on-failure -j"$jobs" -L 'unit|scenario')

# A short soak (random input on the sanitizer build, then games of computers only) and half a minute
# of each fuzzer; tools/soak.sh long and tools/fuzz.sh without arguments are the long runs.
tools/soak.sh short
tools/fuzz.sh 30
