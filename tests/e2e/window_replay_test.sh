#!/usr/bin/env bash
# A recorded game played back in the real window under Xvfb: keys typed at the window do not reach
# the game (the replay still matches every wait point), Esc ends the replay, and a whole replay ends
# as recorded. A log from another build is refused before any window opens.
# Usage: window_replay_test.sh GAME_DIR RECORDING
set -u

game_dir=${1:?usage: window_replay_test.sh GAME_DIR RECORDING}
recording=${2:?usage: window_replay_test.sh GAME_DIR RECORDING}
source "$(dirname "$0")/../../tools/xvfb_session.sh"

fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/err" ] && tail -n 5 "$work/err" >&2
    exit 1
}

start_xvfb

# Waits (at most 20 s) until the window shows something else than the picture in FILE, which it then
# holds: the replay went on.
await_change() {
    for _ in $(seq 100); do
        import -window "$window" "$work/now.png" 2>/dev/null &&
            [ "$(compare -metric AE "$1" "$work/now.png" null: 2>&1)" != 0 ] && { mv "$work/now.png" "$1"; return 0; }
        sleep 0.2
    done
    fail "the replay does not go on"
}

# Replays the recording in the window; with "typing", types at the window once its title names a place,
# waits for the replay to show something else twice over (a key that reached the game would be a
# difference there), then presses Esc.
replay() {
    (cd "$game_dir" && exec ./kovrel --replay "$1" >"$work/out" 2>"$work/err") &
    kovrel_pid=$!
    window=$(timeout 10 xdotool search --sync --class '^kovrel$' | head -n 1)
    [ -n "$window" ] || fail "no window"
    if [ "${2:-}" = typing ]; then
        # The title names the first place of the game that has a name (the main menu).
        for _ in $(seq 200); do
            title=$(xdotool getwindowname "$window" 2>/dev/null)
            [[ $title == "Kovrel — "?*" (partie rejouée, Échap l'arrête)" ]] && break
            sleep 0.05
        done
        import -window "$window" "$work/shown.png" 2>/dev/null
        xdotool key --window "$window" a Down Return 2>/dev/null
        await_change "$work/shown.png"
        await_change "$work/shown.png"
        xdotool key --window "$window" Escape 2>/dev/null
    fi
    wait "$kovrel_pid"
    status=$?
    kovrel_pid=
}

sed 's/^build .*/build 0000000000000000/' "$recording" >"$work/other.kovrec"
(cd "$game_dir" && ./kovrel --replay "$work/other.kovrec" >/dev/null 2>"$work/err")
status=$?
[ "$status" = 2 ] || fail "a log of another build: status $status, not 2"
[ "$(wc -l <"$work/err")" = 1 ] && grep -q "kovrel : refusé : this recording comes from another build" "$work/err" ||
    fail "a log of another build is not refused in one line: $(cat "$work/err")"
echo "ok: a log of another build is refused in one line"

# The committed game comes from an earlier build and data set: it is made this build's, as it still
# plays alike (the recordings suite checks that).
this_build=$(sed -n 's/.*this is \([^,]*\), build \([0-9a-f]*\)).*/program \1\nbuild \2/p' "$work/err")
[ -n "$this_build" ] || fail "the refusal does not name this build"
awk -v program="$(echo "$this_build" | head -n 1)" -v build="$(echo "$this_build" | tail -n 1)" \
    '/^program /{print program; next} /^build /{print build; next} /^data /{print "data 0"; next} {print}' \
    "$recording" >"$work/game.kovrec"
(cd "$game_dir" && ./kovrel --replay "$work/game.kovrec" >/dev/null 2>"$work/err")
this_data=$(sed -n 's/.*made with other data files (0; here \([0-9a-f]*\)).*/\1/p' "$work/err")
[ -n "$this_data" ] || fail "the refusal does not name this data set"
sed -i "s/^data 0$/data $this_data/" "$work/game.kovrec"

replay "$work/game.kovrec" typing
[ "$status" = 0 ] || fail "stopped with Esc, kovrel ended with status $status"
grep -q "kovrel: le rejeu a été arrêté à l'indice" "$work/out" || fail "Esc did not stop the replay: $(tail -n 1 "$work/out"; cat "$work/err")"
echo "ok: keys typed at the window are kept from the game, Esc stops the replay"
# The title says where the recorded game stands, and that Esc is the one key of a replay.
case $title in
"Kovrel — "?*" (partie rejouée, Échap l'arrête)") ;;
*) fail "the window's title during the replay: « $title »" ;;
esac
echo "ok: the title names the replay's place and its key"

# Stopped on the title screen, which is text, the replay says how it ended in its one line and writes
# nothing more there.
sed -E '0,/^([0-9]+)\/[0-9]+ /s//\1\/600000 /' "$work/game.kovrec" >"$work/standing.kovrec"
(cd "$game_dir" && exec ./kovrel --replay "$work/standing.kovrec" >"$work/out" 2>"$work/err") &
kovrel_pid=$!
window=$(timeout 10 xdotool search --sync --pid "$kovrel_pid" --class '^kovrel$' | head -n 1)
[ -n "$window" ] || fail "no window"
for _ in $(seq 200); do
    [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "Kovrel — partie rejouée, Échap l'arrête" ] && break
    sleep 0.05
done
xdotool key --window "$window" Escape 2>/dev/null
wait "$kovrel_pid"
kovrel_pid=
grep -q "kovrel: le rejeu a été arrêté à l'indice [0-9]*, point d'attente « title »" "$work/out" ||
    fail "Esc on the title did not stop the replay there: $(head -n 1 "$work/out")"
[ "$(wc -l <"$work/out")" = 1 ] || fail "stopped on the title, the replay wrote more than its line: $(head -n 3 "$work/out")"
echo "ok: stopped on the title, the replay writes its one line"

# Without the time people stood at the wait points, which changes nothing of what the game does, the
# whole replay takes the game's delays and flights alone.
sed 's|^\([0-9]*\)/[0-9]* |\1 |' "$work/game.kovrec" >"$work/unhurried.kovrec"
replay "$work/unhurried.kovrec"
[ "$status" = 0 ] || fail "a whole replay ended with status $status"
grep -q "kovrel: le rejeu a pris fin comme enregistré" "$work/out" || fail "the replay did not end as recorded: $(tail -n 1 "$work/out")"
echo "ok: the whole replay ends as recorded"
echo "PASS"
