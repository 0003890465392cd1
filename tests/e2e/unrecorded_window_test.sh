#!/usr/bin/env bash
# A game whose recording cannot be opened is played unrecorded in the real window: for each way the
# recording may fail (a file where a folder should be, no home, a --record into a folder or a missing
# one, onto a file that is not a recording or through a link, a folder that cannot be written), kovrel
# says so in one line, reaches the main menu, and its close button ends it with exit code 0. Nothing
# is made or written over where the recording could not go.
# Usage: unrecorded_window_test.sh GAME_DIR
set -u

game_dir=$(cd "${1:?usage: unrecorded_window_test.sh GAME_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/xvfb_session.sh"

fail() {
    echo "FAIL: ${case_name:-}: $*" >&2
    [ -s "$work/err" ] && tail -n 5 "$work/err" >&2
    # A game that runs without its window host takes no close request nor SIGTERM.
    [ -n "$kovrel_pid" ] && kill -KILL "$kovrel_pid" 2>/dev/null
    exit 1
}

for tool in Xvfb xdotool python3; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
[ -x "$game_dir/kovrel" ] || fail "no kovrel in $game_dir"
start_xvfb

# Waits for the window of kovrel_pid to take a title that holds TEXT (at most 20 s); its id in $window.
await_title() {
    [ -n "${window:-}" ] || window=$(kovrel_window "$kovrel_pid")
    [ -n "$window" ] && title_holds "$1"
}

# Runs kovrel under env's arguments before "--", with kovrel's own after it, plays it to the main menu
# and closes its window.
play_unrecorded() {
    local environment=()
    while [ "$1" != -- ]; do environment+=("$1"); shift; done
    shift
    (cd "$game_dir" && exec env "${environment[@]}" ./kovrel "$@" >"$work/out" 2>"$work/err") &
    kovrel_pid=$!
    window=
    await_title "une touche pour commencer" || fail "the title screen does not come"
    xdotool key --window "$window" space 2>/dev/null
    await_title "Menu principal" || fail "the main menu does not come"
    [ "$(wc -l <"$work/err")" = 1 ] && grep -q "^kovrel : pas d'enregistrement de cette partie : " "$work/err" ||
        fail "the missing recording is not said in one line: $(cat "$work/err")"
    close_and_await_exit
    echo "ok: $case_name: $(cut -c 1-120 "$work/err")"
}

mkdir -p "$work/file-for-kovrel" "$work/file-for-recordings/kovrel"
touch "$work/file-for-kovrel/kovrel" "$work/file-for-recordings/kovrel/recordings"

case_name="a file where kovrel/ should be"
play_unrecorded XDG_DATA_HOME="$work/file-for-kovrel" --
case_name="a file where kovrel/recordings should be"
play_unrecorded XDG_DATA_HOME="$work/file-for-recordings" --
case_name="neither HOME nor XDG_DATA_HOME"
play_unrecorded -u HOME -u XDG_DATA_HOME --
case_name="--record to a folder"
play_unrecorded -- --record "$work"
case_name="--record into a missing folder"
play_unrecorded -- --record "$work/missing/game.kovrec"
[ -e "$work/missing" ] && fail "a folder was made for the recording"
echo "mes notes" >"$work/notes.txt"
case_name="--record onto a file that is not a recording"
play_unrecorded -- --record "$work/notes.txt"
[ "$(cat "$work/notes.txt")" = "mes notes" ] || fail "the file was written over"
ln -s "$work/notes.txt" "$work/link.kovrec"
case_name="--record through a symbolic link"
play_unrecorded -- --record "$work/link.kovrec"
[ "$(cat "$work/notes.txt")" = "mes notes" ] || fail "the link was followed"

# Permissions do not hold the superuser back.
if [ "$(id -u)" != 0 ]; then
    mkdir -p "$work/read-only" && chmod 555 "$work/read-only"
    case_name="a read-only XDG_DATA_HOME"
    play_unrecorded XDG_DATA_HOME="$work/read-only" --
fi
echo "PASS"
