#!/usr/bin/env bash
# The soak runs of kovrel-soak over many seeds, in parallel, with the figures at the end:
#   random input on the clang build with AddressSanitizer and UndefinedBehaviorSanitizer
#   (build/sanitize-clang), computers only on the build players get (build/test), game after game.
# Usage: tools/soak.sh [short|long]   (default long)
# The counts can be set: RANDOM_SEEDS, PASSES, COMPUTER_SEEDS, GAMES, FIRST_SEED, JOBS.
# Exit status 0 when every run held, 1 when a rule broke or a run failed in any seed.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-long}
case "$mode" in
short) random_seeds=${RANDOM_SEEDS:-8} passes=${PASSES:-5000} computer_seeds=${COMPUTER_SEEDS:-4} games=${GAMES:-3} ;;
long) random_seeds=${RANDOM_SEEDS:-400} passes=${PASSES:-20000} computer_seeds=${COMPUTER_SEEDS:-64} games=${GAMES:-40} ;;
*) echo "usage: tools/soak.sh [short|long]" >&2; exit 2 ;;
esac
first=${FIRST_SEED:-1}
jobs=${JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))} # the machine may be shared

JOBS=$jobs scripts/build.sh sanitize --target kovrel-soak >/dev/null
JOBS=$jobs scripts/build.sh test --target kovrel-soak >/dev/null

work=$(mktemp -d /tmp/kovrel-soak.XXXXXX)
trap 'rm -rf "$work"' EXIT

# One seed: its summary line in seed.out, what broke in seed.err, the exit status in seed.status.
export work
run_seed() {
    local program=$1 kind=$2 limit=$3 seed=$4
    local base="$work/$kind.$seed"
    set +e
    # A run that makes no progress at all (a loop that never hands over to the host) is stopped.
    timeout 3600 "$program" "$kind" "$seed" "$limit" >"$base.out" 2>"$base.err"
    echo $? >"$base.status"
}
export -f run_seed

soak() {
    local program=$1 kind=$2 seeds=$3 limit=$4
    seq "$first" $((first + seeds - 1)) | xargs -P "$jobs" -I{} bash -c 'run_seed "$@"' _ "$program" "$kind" "$limit" {}
}

# Totals of the summary lines, the seeds that broke each rule with the first case, other failures.
report() {
    local kind=$1
    cat "$work/$kind".*.out 2>/dev/null | awk -v kind="$kind" '
        { for (i = 1; i <= NF; ++i) { if ($(i + 1) ~ /^starts/) s += $i; if ($(i + 1) ~ /^passes/) p += $i;
              if ($(i + 1) ~ /^games/) g += $i; if ($(i + 1) ~ /^shots/) h += $i; if ($(i + 1) == "s") t += $i } }
        END { printf "%s: %d seeds finished, %d program starts, %d wait-point passes, %d games played out, %d shots, %d s of play\n",
                     kind, NR, s, p, g, h, t }'
    { grep -h '^BROKEN' "$work/$kind".*.err 2>/dev/null || true; } | sed 's/^BROKEN \[\([^]]*\)\] /\1\t/' |
        awk -F'\t' '{ n[$1]++; if (!($1 in first)) first[$1] = $2 }
                    END { for (r in n) printf "  rule %s broke in %d seeds; first: %s\n", r, n[r], first[r] }'
    local crashed=0
    for status in "$work/$kind".*.status; do
        local code
        code=$(cat "$status")
        if [ "$code" != 0 ] && [ "$code" != 1 ]; then
            crashed=$((crashed + 1))
            echo "  $(basename "${status%.status}"): exit status $code (124: stopped after an hour)"
            tail -n 20 "${status%.status}.err" | sed 's/^/    /'
        fi
    done
    [ "$crashed" = 0 ] || echo "  $crashed seeds ended with a crash or a sanitizer report"
}

soak build/sanitize-clang/tools/kovrel-soak random "$random_seeds" "$passes"
soak build/test/tools/kovrel-soak computers "$computer_seeds" "$games"
echo "soak ($mode), seeds from $first:"
report random
report computers
! grep -qv '^0$' "$work"/*.status
