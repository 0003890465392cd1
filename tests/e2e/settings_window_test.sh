#!/usr/bin/env bash
# The settings kept between launches, in the real window: a player renamed and handed to the computer
# in one launch is there in the next, whose recording notes the settings and replays; --fresh starts
# from the game's own and leaves the kept file as it was; a broken file is set aside in one line.
# Usage: settings_window_test.sh GAME_DIR
set -u

game_dir=$(cd "${1:?usage: settings_window_test.sh GAME_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/xvfb_session.sh"

fail() {
    echo "FAIL: ${case_name:-}: $*" >&2
    [ -s "$work/err" ] && tail -n 5 "$work/err" >&2
    exit 1
}

for tool in Xvfb xdotool python3; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
[ -x "$game_dir/kovrel" ] || fail "no kovrel in $game_dir"
start_xvfb
settings=$XDG_CONFIG_HOME/kovrel/settings
recordings=$XDG_DATA_HOME/kovrel/recordings

# Waits for the window's title to hold TEXT (at most 20 s).
await_title() {
    title_holds "$1" || fail "the title never held « $1 » (it reads « $(xdotool getwindowname "$window" 2>/dev/null) »)"
}

keys() { xdotool key --window "$window" "$@"; }

# Starts kovrel with the arguments given and plays it to the main menu.
launch() {
    (cd "$game_dir" && exec ./kovrel "$@" >"$work/out" 2>"$work/err") &
    kovrel_pid=$!
    window=$(kovrel_window "$kovrel_pid")
    [ -n "$window" ] || fail "no window"
    await_title "une touche pour commencer"
    keys space
    await_title "Menu principal"
}

# From the main menu, the first player's name box: its title names the player.
open_name_box() {
    keys Down Down Return
    await_title "Noms des joueurs"
    keys Return
    await_title "Nouveau nom pour $1"
}

# Leaves the name and kind as they were, back at the main menu, and closes the window.
cancel_and_close() {
    keys Escape
    await_title "Contrôle du tank"
    keys Return
    await_title "Menu principal"
    "$here/../../tools/close_window.py" "$window" || fail "cannot send the close request"
    wait "$kovrel_pid"
    local status=$?
    kovrel_pid=
    [ "$status" = 0 ] || fail "kovrel ended with exit code $status"
}

newest_recording() { ls -t "$recordings"/*.kovrec | head -n 1; }

case_name="renamed"
launch
open_name_box "Joueur 1"
keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --window "$window" "Zoé"
keys Return
await_title "Contrôle du tank"
keys Left Return
await_title "Menu principal"
for _ in $(seq 50); do grep -q "names=Zoé," "$settings" 2>/dev/null && break; sleep 0.1; done
grep -q "humans=01111111 names=Zoé," "$settings" || fail "not kept: $(cat "$settings" 2>&1)"
"$here/../../tools/close_window.py" "$window" || fail "cannot send the close request"
wait "$kovrel_pid"
kovrel_pid=
kept=$(cat "$settings")
echo "ok: $case_name: $(sed -n 2p "$settings" | cut -c 1-100)…"

case_name="the next launch"
launch
open_name_box "Zoé"
cancel_and_close
log=$(newest_recording)
grep -q "^settings .*names=Zoé," "$log" || fail "the recording does not note the settings"
"$game_dir/kovrel-replay" --play "$log" --check --dir "$game_dir" >"$work/play.out" 2>&1 ||
    fail "its replay: $(cat "$work/play.out")"
[ "$(cat "$settings")" = "$kept" ] || fail "the kept file changed"
echo "ok: $case_name starts with them, and its recording replays: $(cat "$work/play.out")"

case_name="--fresh"
launch --fresh
open_name_box "Joueur 1"
cancel_and_close
grep -q "^settings " "$(newest_recording)" && fail "the recording notes settings"
[ "$(cat "$settings")" = "$kept" ] || fail "the kept file changed"
echo "ok: $case_name starts from the game's own and keeps the file"

case_name="a broken file"
printf 'players=3\n' >"$settings"
launch
open_name_box "Joueur 1"
cancel_and_close
[ "$(wc -l <"$work/err")" = 1 ] && grep -q "mis de côté dans $settings.broken" "$work/err" ||
    fail "not said in one line: $(cat "$work/err")"
[ "$(cat "$settings.broken")" = "players=3" ] || fail "not set aside"
echo "ok: $case_name: $(cat "$work/err")"
echo "PASS"
