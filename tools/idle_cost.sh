#!/usr/bin/env bash
# What kovrel costs while it waits for the player: the share of one core it uses standing at the title
# screen for 10 s, then at the main menu for 10 s, under a private X server with the software
# renderer; and how long it takes from its start to the title screen.
# Usage: tools/idle_cost.sh [GAME_DIR]   (default: build/game)
set -u

game_dir=${1:-build/game}
seconds=10
source "$(dirname "$0")/xvfb_session.sh"

fail() {
    echo "idle_cost: $*" >&2
    exit 1
}

[ -x "$game_dir/kovrel" ] || fail "no kovrel in $game_dir"

start_xvfb

# Milliseconds of the wall clock (bash keeps it: no date process per line).
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }

# Waits (at most 10 s) until standard output holds TEXT.
await_output() {
    for _ in $(seq 5000); do
        grep -q "$1" "$work/kovrel.out" 2>/dev/null && return 0
        sleep 0.002
    done
    fail "kovrel never wrote: $1"
}

# CPU time of the process so far, in clock ticks (user + system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$kovrel_pid/stat"; }

# The share of one core used over the next $seconds seconds, in percent.
measure() {
    local before after
    before=$(cpu_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
        'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

# Each line of standard output with the time it came, in milliseconds since the start.
mkfifo "$work/stdout"
started=$(now_ms)
while IFS= read -r line; do echo "$(($(now_ms) - started)) $line"; done <"$work/stdout" >"$work/kovrel.out" &
(cd "$game_dir" && exec ./kovrel >"$work/stdout" 2>/dev/null) &
kovrel_pid=$!
# The title's last line is written just before the first wait point, which shows it.
await_output "Toutes vos suggestions"
title_ms=$(grep -m 1 "Toutes vos suggestions" "$work/kovrel.out" | cut -d ' ' -f 1)
window=$(timeout 10 xdotool search --sync --class '^kovrel$' | head -n 1)
[ -n "$window" ] || fail "no window named Kovrel"

sleep 1
title_cost=$(measure)

xdotool key --window "$window" space
await_output "C'est parti"
sleep 1.5 # the two start-up delays, then the main menu
menu_cost=$(measure)

"$(dirname "$0")/close_window.py" "$window"
for _ in $(seq 50); do kill -0 "$kovrel_pid" 2>/dev/null || break; sleep 0.1; done
wait "$kovrel_pid"
code=$?
kovrel_pid=

echo "start-up to the title screen: ${title_ms} ms"
echo "waiting at the title screen: ${title_cost} % of one core"
echo "waiting at the main menu: ${menu_cost} % of one core"
echo "exit code after closing the window: $code"
