#!/usr/bin/env bash
# End to end on the real window: under a private X server, start kovrel from its game folder, see the
# title screen, pass it with a key, see the graphics, close the window and expect exit code 0 and
# nothing written on the terminal.
# Usage: window_test.sh GAME_DIR
set -u

game_dir=${1:?usage: window_test.sh GAME_DIR}
source "$(dirname "$0")/../../tools/xvfb_session.sh"

fail() {
    echo "FAIL: $*" >&2
    for f in out err; do
        [ -s "$work/kovrel.$f" ] && { echo "--- kovrel std$f:" >&2; tail -n 20 "$work/kovrel.$f" >&2; }
    done
    exit 1
}

for tool in Xvfb xdotool import convert compare python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$game_dir/kovrel" ] || fail "no kovrel in $game_dir"

# Without a display the program says so and ends with exit code 1.
(cd "$game_dir" && env -u DISPLAY -u WAYLAND_DISPLAY ./kovrel >/dev/null 2>"$work/nodisplay.err")
code=$?
[ "$code" = 1 ] || fail "without a display the exit code is $code, not 1"
grep -q "kovrel : pas d'écran où ouvrir la fenêtre" "$work/nodisplay.err" || fail "without a display nothing says why: $(cat "$work/nodisplay.err")"
echo "ok: without a display, exit code 1: $(grep -m 1 kovrel "$work/nodisplay.err")"

start_xvfb
echo "ok: Xvfb on $DISPLAY"

(cd "$game_dir" && exec ./kovrel >"$work/kovrel.out" 2>"$work/kovrel.err") &
kovrel_pid=$!

window=$(timeout 10 xdotool search --sync --class '^kovrel$' | head -n 1)
[ -n "$window" ] || fail "no window named Kovrel appeared"
echo "ok: window $window"

# A picture of the window in $work/NAME.png.
shot() {
    import -window "$window" "$work/$1.png" 2>>"$work/import.err"
}

# How many pixels of a picture are not black.
lit_pixels() {
    convert "$1" -fill white +opaque black -format '%[fx:int(mean*w*h)]' info:
}

# Takes pictures until CHECK accepts one, for at most about 5 s.
await_shot() {
    local name=$1 check=$2
    for _ in $(seq 25); do
        shot "$name" && $check "$work/$name.png" && return 0
        sleep 0.2
    done
    return 1
}

# The window's title (UTF-8): it says where the game stands.
title_of() {
    LC_ALL=C.UTF-8 xprop -id "$window" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

title_shown() { title_of | grep -q "une touche pour commencer" && [ "$(lit_pixels "$1")" -gt 1000 ]; }
await_shot title title_shown || fail "the title screen does not show ($(cat "$work/import.err" 2>/dev/null))"
echo "ok: title screen ($(lit_pixels "$work/title.png") lit pixels)"

xdotool key --window "$window" space
# Start-up waits twice 500 ms before the graphics start; then the window shows the main menu.
graphics_shown() {
    title_of | grep -q "Menu principal" && [ "$(compare -metric AE "$work/title.png" "$1" null: 2>&1)" -gt 1000 ]
}
await_shot graphics graphics_shown || fail "the graphics screen does not show after a key"
kill -0 "$kovrel_pid" 2>/dev/null || fail "kovrel ended in graphics before its window was closed"
echo "ok: graphics after a key ($(lit_pixels "$work/graphics.png") lit pixels)"

# The window's close button: the window manager sends WM_DELETE_WINDOW.
"$(dirname "$0")/../../tools/close_window.py" "$window" || fail "cannot send the close request"

for _ in $(seq 50); do kill -0 "$kovrel_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$kovrel_pid" 2>/dev/null && fail "kovrel still runs 5 s after its window was closed"
wait "$kovrel_pid"
code=$?
kovrel_pid=
[ "$code" = 0 ] || fail "closing the window ended kovrel with exit code $code, not 0"
echo "ok: closing the window ends kovrel with exit code 0"
[ -s "$work/kovrel.out" ] && fail "a game in the window wrote on standard output"
echo "ok: nothing written on standard output"

# Closed on the title screen, which is text, the game leaves the terminal alone too: the text screen
# goes there only when the game ends on it by itself (no driver found).
(cd "$game_dir" && exec ./kovrel >"$work/kovrel.out" 2>"$work/kovrel.err") &
kovrel_pid=$!
window=$(timeout 10 xdotool search --sync --pid "$kovrel_pid" --class '^kovrel$' | head -n 1)
[ -n "$window" ] || fail "no window for the second game"
await_shot title title_shown || fail "the second game's title screen does not show"
"$(dirname "$0")/../../tools/close_window.py" "$window" || fail "cannot send the close request"
wait "$kovrel_pid"
code=$?
kovrel_pid=
[ "$code" = 0 ] || fail "closed on its title, kovrel ended with exit code $code, not 0"
[ -s "$work/kovrel.out" ] && fail "closed on its title, the game wrote on standard output"
echo "ok: closed on its title, nothing written on standard output"
echo "PASS"
