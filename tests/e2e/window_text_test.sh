#!/usr/bin/env bash
# Text in the real window under Xvfb: on a French keyboard a dead key and the letter after it give one
# accented letter (^ then e gives ê), and Ctrl+V in the join box pastes the clipboard's line as if it
# had been typed. Closing the window ends kovrel with exit code 0, in the join box too.
# Usage: window_text_test.sh GAME_DIR
set -u

game_dir=$(cd "${1:?usage: window_text_test.sh GAME_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/xvfb_session.sh"

fail() {
    echo "FAIL: ${case_name:-}: $*" >&2
    [ -s "$work/err" ] && tail -n 5 "$work/err" >&2
    exit 1
}

for tool in Xvfb xdotool setxkbmap import compare python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$game_dir/kovrel" ] || fail "no kovrel in $game_dir"
start_xvfb
setxkbmap -layout fr || fail "no French layout"
settings=$XDG_CONFIG_HOME/kovrel/settings

await_title() {
    title_holds "$1" || fail "the title never held « $1 » (it reads « $(xdotool getwindowname "$window" 2>/dev/null) »)"
}

keys() { xdotool key --window "$window" "$@"; }

launch() {
    (cd "$game_dir" && exec ./kovrel --mute "$@" >"$work/out" 2>"$work/err") &
    kovrel_pid=$!
    window=$(kovrel_window "$kovrel_pid")
    [ -n "$window" ] || fail "no window"
}

close() {
    "$here/../../tools/close_window.py" "$window" || fail "cannot send the close request"
    wait "$kovrel_pid"
    local status=$?
    kovrel_pid=
    [ "$status" = 0 ] || fail "closing the window ended kovrel with exit code $status"
}

case_name="dead keys"
launch --fresh
await_title "une touche pour commencer"
keys space
await_title "Menu principal"
keys Down Down Return
await_title "Noms des joueurs"
keys Return
await_title "Nouveau nom pour Joueur 1"
keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
keys L dead_circumflex e dead_diaeresis i l Return
await_title "Contrôle du tank"
keys Left Return
await_title "Menu principal"
for _ in $(seq 50); do grep -q "names=Lêïl," "$settings" 2>/dev/null && break; sleep 0.1; done
grep -q "names=Lêïl," "$settings" || fail "the name is not Lêïl: $(grep -o 'names=[^,]*' "$settings" 2>&1)"
close
echo "ok: $case_name: L ^ e ¨ i l gives Lêïl"

# The join box's picture in $work/now.png, once it shows something else than the picture in FILE and
# has stopped changing.
shot_after() {
    for _ in $(seq 100); do
        import -window "$window" "$work/now.png" 2>/dev/null
        sleep 0.2
        import -window "$window" "$work/again.png" 2>/dev/null
        [ "$(compare -metric AE "$1" "$work/now.png" null: 2>&1)" != 0 ] &&
            [ "$(compare -metric AE "$work/again.png" "$work/now.png" null: 2>&1)" = 0 ] && return 0
    done
    fail "the join box does not change"
}

# The join box, as it first shows, in FILE.
open_join_box() {
    launch --join
    await_title "Rejoindre une partie"
    sleep 0.5
    import -window "$window" "$1" 2>/dev/null || fail "no picture of the window"
}

case_name="paste"
line="relais.exemple:8470/ABCD"
open_join_box "$work/empty.png"
xdotool type --window "$window" "$line"
shot_after "$work/empty.png"
mv "$work/now.png" "$work/typed.png"
close
# The clipboard's owner, until the test ends.
python3 "$here/clipboard_owner.py" "$line" >"$work/owner.out" &
owner_pid=$!
for _ in $(seq 50); do grep -q ready "$work/owner.out" && break; sleep 0.1; done
grep -q ready "$work/owner.out" || fail "the clipboard has no owner"
open_join_box "$work/empty.png"
keys ctrl+v
shot_after "$work/empty.png"
kill "$owner_pid" 2>/dev/null
[ "$(compare -metric AE "$work/typed.png" "$work/now.png" null: 2>&1)" = 0 ] ||
    fail "the pasted line does not show as the typed one"
close
echo "ok: $case_name: Ctrl+V shows the clipboard's line as typed"
echo "PASS"
