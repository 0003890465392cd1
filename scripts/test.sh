#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds three times at once (scripts/build.sh,
# through ccache):
# GCC as the play command builds (the benchmarks included), clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and the fuzzers, and the web page. On the GCC build every test runs and
# the page plays in headless chromium; on the clang build the unit tests and whole games run again,
# clang-tidy reads every file and each fuzzer runs for half a minute; a short soak runs on both.
# Each stage starts as soon as the stages it needs have passed, its output in build/logs/STAGE.log.
# Once a stage fails no other starts; those running finish, and the first failure's output is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)
export JOBS=$jobs

find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror

declare -A needs command state started
order=()
# stage NAME "NEEDS..." COMMAND...
stage() {
    order+=("$1")
    needs[$1]=$2
    command[$1]=$(printf '%q ' "${@:3}")
}

stage gcc "" scripts/build.sh test
# clang-tidy needs no more than the compile commands: it starts as soon as they are written.
stage clang-configure "" scripts/build.sh sanitize --configure
stage clang "clang-configure" scripts/build.sh sanitize
stage web "" scripts/build.sh web
# The page is laid into the GCC build's game folder before any test runs there, and not changed under
# them: the browser tests and the others run at once.
stage site "gcc web" cmake -DFROM=build/web/site -DTO=build/test/game/site -P cmake/game_site.cmake
stage gcc-tests "site" bash -c 'cd build/test && ctest --output-on-failure -j"$JOBS"'
stage web-tests "site" tests/web/run.sh build/test/game
# The window's tests drive a real X server, whose libraries are not built with the sanitizers.
# Everything that runs beside the GCC build's tests, but the browser tests that wait in the same way,
# is niced below them: their programs wait for windows, sockets and one another, and must run as soon
# as they are ready.
stage clang-tests "clang" nice bash -c 'cd build/sanitize-clang && ctest --output-on-failure -j"$JOBS" -L "unit|scenario"'
# clang-tidy, the longest, below them all. A file whose text passed it before is not looked at again
# (tools/tidy.py).
stage tidy "clang-configure" nice -n 19 tools/tidy.py build/sanitize-clang "$jobs"
# Half a minute of each fuzzer, and a short soak: random input on the sanitizer build, games of
# computers only on the GCC one. tools/fuzz.sh without arguments and tools/soak.sh long are the long
# runs.
stage fuzz "clang" nice tools/fuzz.sh 30
stage soak "gcc clang" nice tools/soak.sh short

logs=build/logs
rm -rf "$logs"
mkdir -p "$logs"
declare -A stage_of
failed=()
began=$SECONDS
while :; do
    if [ ${#failed[@]} = 0 ]; then
        for name in "${order[@]}"; do
            [ -z "${state[$name]:-}" ] || continue
            ready=1
            for need in ${needs[$name]}; do [ "${state[$need]:-}" = passed ] || ready=0; done
            [ $ready = 1 ] || continue
            (eval "${command[$name]}") >"$logs/$name.log" 2>&1 &
            stage_of[$!]=$name
            state[$name]=running
            started[$name]=$SECONDS
        done
    fi
    [ ${#stage_of[@]} != 0 ] || break
    status=0
    wait -n -p pid "${!stage_of[@]}" || status=$?
    name=${stage_of[$pid]}
    unset "stage_of[$pid]"
    took="$((SECONDS - started[$name])) s, ended at $((SECONDS - began)) s"
    if [ $status = 0 ]; then
        state[$name]=passed
        echo "$name: passed ($took)"
    else
        state[$name]=failed
        failed+=("$name")
        echo "$name: FAILED with status $status ($took): build/logs/$name.log"
    fi
done

if [ ${#failed[@]} != 0 ]; then
    echo "--- ${failed[0]} failed; the end of build/logs/${failed[0]}.log:"
    tail -n 200 "$logs/${failed[0]}.log"
    exit 1
fi
for name in "${order[@]}"; do [ "${state[$name]:-}" = passed ] || { echo "$name did not run"; exit 1; }; done
echo "every stage passed in $((SECONDS - began)) s"
