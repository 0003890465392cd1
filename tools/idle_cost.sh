#!/usr/bin/env bash
# What kovrel costs the machine, under a private X server with the software renderer:
# - start to a painted window, the median, best and worst of seven starts (tools/first_paint.py), and
#   the same for each program that PEERS names (separated by blanks), started in turns with kovrel;
# - the share of one core it uses, by the scheduler's own clock (/proc/PID/task/*/schedstat, every
#   thread of the process), standing at each place where it waits for a person: the title screen, the
#   main menu, an open choice list, an input box with its caret, a person's turn, the shop, the
#   statistics and "... éliminé"; the window and the recorder together, as a player runs it;
# - its resident memory at the main menu;
# - the start-up's first pause (500 ms in the game's time) with and without F12 held.
# Usage: tools/idle_cost.sh [GAME_DIR]   (default: build/test/game; IDLE_SECONDS, default 10: the time
# measured at each place)
set -u

game_dir=${1:-build/test/game}
seconds=${IDLE_SECONDS:-10}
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

# read -a splits the list on blanks on purpose.
read -r -a peers <<<"${PEERS:-}"
programs=("$game_dir/kovrel" "${peers[@]}")
declare -A paints
for _ in 1 2 3 4 5 6 7; do
    for program in "${programs[@]}"; do
        answer=$(cd "$work" && "$tools/first_paint.py" "$program") || fail "no painted window for $program"
        paints[$program]+="$(head -n 1 <<<"$answer") "
        # Gone, its window with it, before the next start: the screen must be black again.
        started_pid=$(tail -n 1 <<<"$answer")
        kill "$started_pid" 2>/dev/null
        for _ in $(seq 20); do kill -0 "$started_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$started_pid" 2>/dev/null
        sleep 0.5
    done
done
# The seven times of PROGRAM, smallest first, one a line.
times_of() { tr ' ' '\n' <<<"${paints[$1]}" | grep . | sort -n; }
sorted=$(times_of "$game_dir/kovrel")

# ---- Waiting ----

# Milliseconds of the wall clock (bash keeps it: no date process per line).
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }

# Starts kovrel from another folder; the recorder writes into the scratch folder.
start_kovrel() {
    (cd "$work" && exec "$game_dir/kovrel" "$@" >"$work/kovrel.out" 2>/dev/null) &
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

# Nanoseconds the process's threads have run so far, by the scheduler's clock.
cpu_ns() { cat /proc/"$kovrel_pid"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { print n }'; }

# The share of one core used over the next $seconds seconds, in percent.
measure() {
    local before after start end
    before=$(cpu_ns)
    start=$(now_ms)
    sleep "$seconds"
    after=$(cpu_ns)
    end=$(now_ms)
    awk -v ns="$((after - before))" -v ms="$((end - start))" 'BEGIN { printf "%.3f", ns / 1e4 / ms }'
}

close_kovrel() {
    "$tools/close_window.py" "$window"
    for _ in $(seq 50); do kill -0 "$kovrel_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$kovrel_pid"
    exit_code=$?
    kovrel_pid=
}

costs=()
# Measures the place the game stands at under NAME.
cost() { costs+=("$(printf '%-34s %s %% of one core' "$1:" "$(measure)")"); }

start_kovrel
await_place "une touche pour commencer"
cost "waiting at the title screen"
keys space
await_place "Menu principal"
cost "waiting at the main menu"
menu_rss=$(awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$kovrel_pid/status")
# "- Nombre de joueurs": the list of numbers.
keys Down Return
await_place "Choix : "
cost "waiting in a choice list"
keys Return # the number it had
await_place "Menu principal"
# "- Noms des joueurs", the first player: the input box for the new name.
keys Down Return Return
await_place "Nouveau nom pour"
cost "waiting in an input box"
# Cancel the name, keep the player a person, then "- Nouvelle partie": random places, then the turn.
keys Escape
await_place "Contrôle du tank"
keys Return
await_place "Menu principal"
keys Up Up Return
await_place "Emplacement des joueurs"
keys Return
await_place "angle, ↑ ↓ force"
cost "waiting in a person's turn"
# The options menu (Esc), its shop.
keys Escape
await_place "Options"
keys Down Down Down Down Return
await_place "Boutique"
cost "waiting in the shop"
# A kind, then "Annuler" in the quantities, and no other purchase.
keys Return
await_place "quantité"
keys Up Return
await_place "Oui ou Non"
keys Escape
# Back in the options menu, on its shop: two lines down, the statistics.
await_place "Options"
keys Down Down Return
await_place "Statistiques"
cost "waiting at the statistics"
keys space
await_place "Options"
keys Up Up Up Up Up Up Return
await_place "angle, ↑ ↓ force"
# The last weapon in stock before the first, the kamikaze: the tank is "... éliminé".
keys Next Return
await_place "une touche pour continuer"
cost "waiting at \"... éliminé\""
close_kovrel

# The start-up's pauses, timed from the key on the title to the main menu's title: with F12 held,
# then without.
start_kovrel
await_place "une touche pour commencer"
xdotool keydown --window "$window" F12
keys space
fast_start=$(now_ms)
for _ in $(seq 400); do title_of | grep -qF "Menu principal" && break; sleep 0.01; done
fast_pause=$(($(now_ms) - fast_start))
xdotool keyup --window "$window" F12
close_kovrel
start_kovrel
await_place "une touche pour commencer"
keys space
slow_start=$(now_ms)
for _ in $(seq 400); do title_of | grep -qF "Menu principal" && break; sleep 0.01; done
normal_pause=$(($(now_ms) - slow_start))
close_kovrel

median=$(sed -n 4p <<<"$sorted")
echo "start to a painted window: median $median ms, $(head -n 1 <<<"$sorted") to $(tail -n 1 <<<"$sorted") ms (7 starts)"
for peer in "${peers[@]}"; do
    theirs=$(times_of "$peer")
    peer_median=$(sed -n 4p <<<"$theirs")
    echo "  $peer, started in turns with it: median $peer_median ms, $(head -n 1 <<<"$theirs") to" \
        "$(tail -n 1 <<<"$theirs") ms; kovrel's median is $(awk -v a="$median" -v b="$peer_median" 'BEGIN { printf "%.2f", a / b }') of it"
done
printf '%s\n' "${costs[@]}"
echo "resident memory at the main menu: ${menu_rss} MB"
echo "from the title's key to the main menu (two 500 ms pauses): ${normal_pause} ms, ${fast_pause} ms with F12 held"
echo "exit code after closing the window: $exit_code"
