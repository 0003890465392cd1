#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included) and runs every test, then the
# same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

# The same optimisation as the play command builds, so that what players run is what is tested.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/test -j"$jobs"
(cd build/test && ctest --output-on-failure -j"$jobs")

# The window test drives a real X server whose libraries are not built with the sanitizers.
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKOVREL_SANITIZE=ON -DKOVREL_BENCH=OFF >/dev/null
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize && ctest --output-on-failure -j"$jobs" -L unit)
