#!/usr/bin/env bash
# Records the games of tests/recordings/ in the real window: under a private X server, kovrel --record
# is played by xdotool (keys, typed text, the mouse, the close button), then each log must replay
# headless with --check before it is copied into tests/recordings/.
# Usage: tools/record_games.sh GAME_DIR [GAME...]   (GAME_DIR: the build's game folder; default: every game)
set -u

game_dir=$(cd "${1:?usage: record_games.sh GAME_DIR [GAME...]}" && pwd)
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out_dir="$here/../tests/recordings"
source "$here/xvfb_session.sh"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Scale 2 on the 1280 x 1024 screen: a point of the game's 640 x 480 is two pixels of the window.
key() { xdotool key --window "$window" --delay 120 "$@" 2>/dev/null; sleep 0.25; }
type_text() { xdotool type --window "$window" --delay 150 "$1" 2>/dev/null; sleep 0.25; }
point() { xdotool mousemove --window "$window" $(($1 * 2)) $(($2 * 2)) 2>/dev/null; sleep 0.1; }
click() { point "$1" "$2"; xdotool click --window "$window" 1 2>/dev/null; sleep 0.3; }
stand() { sleep "$1"; }
close_window() { "$here/close_window.py" "$window"; }

# From the title to the main menu: the start-up waits twice half a second.
pass_title() { stand 1; key space; stand 1.5; }
quit_from_main_menu() { key Escape; stand 0.5; key Left; key Return; }

# The menus: a name typed with an accent while the caret blinks, the help, the missile table, the
# options and their lists, then the quit.
game_menus() {
    pass_title
    key Down Down Return; stand 0.5
    key Return; stand 0.5
    key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    type_text "Zoé"; stand 1.2
    key Return; stand 0.5
    key Return; stand 0.5
    key F1; stand 1; key space; stand 0.5
    quit_from_main_menu
}

# A new game from the main menu, its placement accepted.
new_game() { key Return; stand 1.5; key Return; stand 1; }

# Two people: aiming, shells in flight, S during a flight, the options menu from Esc, the window's
# close button in the middle of a turn.
game_duel() {
    pass_title
    new_game
    key Up Up Up Up Up Left Left Left Return; stand 0.4; key s; stand 2.5
    key Down Down Right Right Return; stand 2.5
    key Escape; stand 0.6; key Return; stand 0.5
    key Left Left Left Left Return; stand 0.3; key Escape; stand 0.6; key Return; stand 2.5
    key Next; stand 0.4; key Return; stand 2.5
    close_window
}

# The mouse and a computer player: the second player handed to the computer, the pointer over the
# battlefield during the turns, the game ended from the options menu.
game_mouse() {
    pass_title
    key Down Down Return; stand 0.5
    key Down Return; stand 0.5
    key Return; stand 0.5
    key Return; stand 0.5
    key Up Up
    new_game
    for x in 100 200 300 400 500 600 320; do point $x 400; stand 0.2; done
    key Up Up Up Return; stand 5
    for x in 600 500 400; do point $x 380; stand 0.2; done
    key Return; stand 5
    key Escape; stand 0.6
    key Down Down Down Down Down Down Down Return; stand 1
    key space; stand 0.8
    quit_from_main_menu
}

# A game in English: two people, shells in flight, the shop from the options menu with a weapon bought,
# the statistics from there, the game ended from the options, the quit.
game_english() {
    pass_title
    new_game
    key Up Up Up Left Left Return; stand 2.5
    key Down Right Right Right Return; stand 2.5
    key Escape; stand 0.6
    key Down Down Down Down Return; stand 1
    key Return; stand 1.5
    key Return; stand 1.5
    key Right Return; stand 0.8
    key Down Down Return; stand 0.8
    key space; stand 0.8
    key Up Up Up Up Up Up Return; stand 0.6
    key Escape; stand 0.6
    key Down Down Down Down Down Down Down Return; stand 1
    key space; stand 0.8
    quit_from_main_menu
}

# The language a game is played in: French, the game's own, unless it is the English one.
game_language() {
    case $1 in
    english) echo en ;;
    *) echo fr ;;
    esac
}

# Plays game_NAME in a new kovrel --record LOG, to its end (or the close button if it goes on).
record_game() {
    local game=$1 log=$2
    (cd "$game_dir" && exec ./kovrel --lang "$(game_language "$game")" --record "$log" >"$work/$game.out" \
        2>"$work/$game.err") &
    kovrel_pid=$!
    window=$(timeout 10 xdotool search --sync --class '^kovrel$' | head -n 1)
    [ -n "$window" ] || fail "$game: no window"
    "game_$game"
    for _ in $(seq 50); do kill -0 "$kovrel_pid" 2>/dev/null || break; sleep 0.1; done
    # A game that went elsewhere than planned still ends, and is still a game to keep.
    kill -0 "$kovrel_pid" 2>/dev/null && { echo "note: $game: closing the window"; close_window; }
    for _ in $(seq 50); do kill -0 "$kovrel_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$kovrel_pid" 2>/dev/null && fail "$game: kovrel still runs after its window was closed"
    wait "$kovrel_pid" || fail "$game: kovrel ended with status $?: $(cat "$work/$game.err")"
    kovrel_pid=
}

start_recording_session() {
    for tool in Xvfb xdotool python3; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
    [ -x "$game_dir/kovrel" ] && [ -x "$game_dir/kovrel-replay" ] || fail "no kovrel and kovrel-replay in $game_dir"
    start_xvfb
}

# Sourced (by tools/recording_figures.sh): the games and record_game only.
[ "${BASH_SOURCE[0]}" != "$0" ] && return 0

start_recording_session
games=("$@")
[ ${#games[@]} -eq 0 ] && games=(menus duel mouse english)
for game in "${games[@]}"; do
    log="$work/$game.kovrec"
    record_game "$game" "$log"
    "$game_dir/kovrel-replay" --play "$log" --dir "$game_dir" --check || { cp "$log" "${TMPDIR:-/tmp}/"; fail "$game: the log does not replay (kept in ${TMPDIR:-/tmp}/$game.kovrec)"; }
    cp "$log" "$out_dir/$game.kovrec"
    echo "ok: $game ($(wc -c <"$log") bytes)"
done
