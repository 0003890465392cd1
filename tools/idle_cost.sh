#!/usr/bin/env bash
# What kovrel costs the machine, under a private X server with the software renderer:
# - start to a painted window, the best and the worst of five starts (tools/first_paint.py);
# - the share of one core it uses standing 10 s at each place where it waits for a person: the title
#   screen, the main menu, an open choice list, an input box and a person's turn;
# - its resident memory at the main menu;
# - the start-up's first pause (500 ms in the game's time) with and without F12 held.
# Usage: tools/idle_cost.sh [GAME_DIR]   (default: build/test/game)
set -u

game_dir=${1:-build/test/game}
seconds=10
tools=$(cd "$(dirname "$0")" && pwd)
source "$tools/xvfb_session.sh"

fail() {
    echo "idle_cost: $*" >&2
    exit 1
}

[ -x "$game_dir/kovrel" ] || fail "no kovrel in $game_dir"
game_dir=$(cd "$game_dir" && pwd)

start_xvfb

# ---- Start to a painted window ----

paints=()
for _ in 1 2 3 4 5; do
    answer=$(cd "$work" && "$tools/first_paint.py" "$game_dir/kovrel") || fail "no painted window"
    paints+=("$(head -n 1 <<<"$answer")")
    kill "$(tail -n 1 <<<"$answer")"
    sleep 0.5
done
sorted=$(printf '%s\n' "${paints[@]}" | sort -n)

# ---- Waiting ----

# Milliseconds of the wall clock (bash keeps it: no date process per line).
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }

# Starts kovrel from another folder with each line of its standard output stamped with the time it
# came, in milliseconds since the start.
start_kovrel() {
    rm -f "$work/stdout" "$work/kovrel.out"
    mkfifo "$work/stdout"
    local started
    started=$(now_ms)
    while IFS= read -r line; do echo "$(($(now_ms) - started)) $line"; done <"$work/stdout" >"$work/kovrel.out" &
    (cd "$work" && exec "$game_dir/kovrel" "$@" >"$work/stdout" 2>/dev/null) &
    kovrel_pid=$!
    window=$(timeout 10 xdotool search --sync --class '^kovrel$' | head -n 1)
    [ -n "$window" ] || fail "no window"
}

title_of() {
    LC_ALL=C.UTF-8 xprop -id "$window" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# Waits (at most 10 s) until the window's title holds TEXT, then lets the place settle.
await_place() {
    for _ in $(seq 200); do
        title_of | grep -qF -- "$1" && { sleep 1; return 0; }
        sleep 0.05
    done
    fail "never at \"$1\" (the title says \"$(title_of)\")"
}

keys() { xdotool key --window "$window" --delay 150 "$@"; }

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

close_kovrel() {
    "$tools/close_window.py" "$window"
    for _ in $(seq 50); do kill -0 "$kovrel_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$kovrel_pid"
    exit_code=$?
    kovrel_pid=
}

# Milliseconds between the lines of standard output that start with FIRST and SECOND.
between() {
    local a b
    a=$(grep -m 1 " $1" "$work/kovrel.out" | cut -d ' ' -f 1)
    b=$(grep -m 1 " $2" "$work/kovrel.out" | cut -d ' ' -f 1)
    [ -n "$a" ] && [ -n "$b" ] || fail "no lines \"$1\" and \"$2\""
    echo $((b - a))
}

start_kovrel
await_place "une touche pour commencer"
title_cost=$(measure)
keys space
await_place "Menu principal"
menu_cost=$(measure)
menu_rss=$(awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$kovrel_pid/status")
normal_pause=$(between "Initialisation..." "Recherche des fichiers")
# "- Nombre de joueurs": the list of numbers.
keys Down Return
await_place "Choix : "
list_cost=$(measure)
keys Return # the number it had
await_place "Menu principal"
# "- Noms des joueurs", the first player: the input box for the new name.
keys Down Return Return
await_place "Nouveau nom pour"
input_cost=$(measure)
# Cancel the name, keep the player a person, then "- Nouvelle partie": random places, then the turn.
keys Escape
await_place "Contrôle du tank"
keys Return
await_place "Menu principal"
keys Up Up Return
await_place "Emplacement des joueurs"
keys Return
await_place "angle, ↑ ↓ force"
turn_cost=$(measure)
close_kovrel

# The same start with F12 held from the title on.
start_kovrel
await_place "une touche pour commencer"
xdotool keydown --window "$window" F12
keys space
await_place "Menu principal"
xdotool keyup --window "$window" F12
fast_pause=$(between "Initialisation..." "Recherche des fichiers")
close_kovrel

echo "start to a painted window: $(head -n 1 <<<"$sorted") to $(tail -n 1 <<<"$sorted") ms (5 starts)"
echo "waiting at the title screen: ${title_cost} % of one core"
echo "waiting at the main menu: ${menu_cost} % of one core"
echo "waiting in a choice list: ${list_cost} % of one core"
echo "waiting in an input box: ${input_cost} % of one core"
echo "waiting in a person's turn: ${turn_cost} % of one core"
echo "resident memory at the main menu: ${menu_rss} MB"
echo "the start-up's 500 ms pause: ${normal_pause} ms, ${fast_pause} ms with F12 held"
echo "exit code after closing the window: $exit_code"
