#!/usr/bin/env bash
# Runs each libFuzzer harness of tests/fuzz (the picture reader, the help viewer, the catalogue reader,
# the replay script reader, the recording reader) for SECONDS seconds, all at once, on the clang build
# with AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize-clang, scripts/build.sh). What
# each run found is kept in build/sanitize-clang/corpus and starts the next run; an input that breaks a
# harness lands in build/sanitize-clang/artifacts.
# Usage: tools/fuzz.sh [SECONDS]   (default 300)
# Exit status 0 when no harness broke, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
build=build/sanitize-clang
harnesses=(picture help catalogue script recording)

# shellcheck disable=SC2046
JOBS=${JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))} scripts/build.sh sanitize \
    $(printf -- '--target kovrel_fuzz_%s ' "${harnesses[@]}") --target game_catalogues >/dev/null

# Where each harness starts from: the game's own files, hand-written scripts and the recorded games.
seeds() {
    case $1 in
    picture) echo data/data.* ;;
    help) echo data/Aide*.txt ;;
    catalogue) echo "$build"/game/lang/*/kovrel.mo ;;
    script) echo tests/fuzz/seeds/script/* ;;
    recording) echo tests/recordings/*.kovrec ;;
    esac
}

mkdir -p "$build/artifacts"
for name in "${harnesses[@]}"; do
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    # shellcheck disable=SC2046
    cp -n $(seeds "$name") "$corpus/"
    options=(-max_total_time="$seconds" -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1)
    [ "$name" = script ] && options+=(-dict=tests/fuzz/script.dict)
    [ "$name" = recording ] && options+=(-dict=tests/fuzz/recording.dict)
    # The picture reader takes whole pictures: room for 64,000 pixels and the palette.
    [ "$name" = picture ] && options+=(-max_len=70000)
    "$build/fuzz/kovrel_fuzz_$name" "${options[@]}" "$corpus" >"$build/$name.log" 2>&1 &
done

wait
failed=0
for name in "${harnesses[@]}"; do
    log="$build/$name.log"
    runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -n 1 || true)
    inputs=$(find "$build/corpus/$name" -type f | wc -l)
    if grep -q -E '^==[0-9]+==ERROR|^SUMMARY|deadly signal|Test unit written' "$log"; then
        failed=1
        echo "$name: BROKE after ${runs:-no complete run} (see $log and $build/artifacts)"
        grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -n 5 | sed 's/^/  /'
    else
        echo "$name: ${runs:-no runs}s, corpus of $inputs inputs, nothing broke"
    fi
done
exit "$failed"
