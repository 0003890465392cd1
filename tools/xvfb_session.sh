# Sourced by the scripts that run kovrel in a real window: a scratch folder, a private X server on the
# first free display number, and the clean-up of both when the script ends.
# The sourcing script defines fail() before it calls start_xvfb.

work=$(mktemp -d)
xvfb_pid=
kovrel_pid=

cleanup() {
    [ -n "$kovrel_pid" ] && kill "$kovrel_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb() {
    # -noreset: the server keeps the keymap below when its last client leaves, before the game comes.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
    export DISPLAY=":$(head -n 1 "$work/display")"
    # The games the window records by itself go to the scratch folder, not the user's data folder, and
    # the settings kept between launches come from there and go there.
    export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
    bind_accented_letters
}

# The window of kovrel's process PID, once it has one (20 s at most); nothing when none comes.
kovrel_window() {
    timeout 20 xdotool search --sync --all --pid "$1" --class '^kovrel$' 2>/dev/null | head -n 1
}

# Waits (20 s at most) until the title of $window holds TEXT; fails (status 1) when it never does.
title_holds() {
    for _ in $(seq 200); do
        case $(xdotool getwindowname "$window" 2>/dev/null) in *"$1"*) return 0 ;; esac
        sleep 0.1
    done
    return 1
}

# Asks $window to close and waits (10 s at most) for kovrel_pid to end with exit code 0.
close_and_await_exit() {
    "$(dirname "${BASH_SOURCE[0]}")/close_window.py" "$window" || fail "cannot send the close request"
    for _ in $(seq 100); do kill -0 "$kovrel_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$kovrel_pid" 2>/dev/null && fail "kovrel still runs 10 s after its window was closed"
    wait "$kovrel_pid"
    local status=$?
    kovrel_pid=
    [ "$status" = 0 ] || fail "closing the window ended kovrel with exit code $status"
}

# xdotool types a letter the keymap lacks by binding it to a spare key for the moment of the press and
# unbinding it at once: a program that reads the press after that (on a loaded machine) finds no letter
# there, and the letter is lost. The accented letters of names get spare keys of their own for the
# whole session instead, where xdotool finds them.
bind_accented_letters() {
    xkbcomp -xkb "$DISPLAY" "$work/keymap.xkb" 2>/dev/null || return 0
    python3 - "$work/keymap.xkb" <<'KEYMAP' || return 0
import re, sys
path = sys.argv[1]
text = open(path).read()
keycodes = re.search(r"^xkb_keycodes.*?^};", text, re.S | re.M).group(0)
symbols = re.search(r"^xkb_symbols.*?^};", text, re.S | re.M)
names = re.findall(r"^\s*(<\w+>)\s*=\s*\d+;", keycodes, re.M)
aliases = dict(re.findall(r"alias\s+(<\w+>)\s*=\s*(<\w+>);", keycodes))
used = {aliases.get(name, name) for name in re.findall(r"key\s+(<\w+>)", symbols.group(0))}
spare = [name for name in names if name not in used]
# One letter a key: a capital on the shifted level of a key does not come through xdotool's typing.
letters = ("eacute egrave ecircumflex ediaeresis agrave acircumflex ccedilla icircumflex idiaeresis "
           "ocircumflex ugrave ucircumflex Eacute").split()
lines = "".join(f"    key {key} {{ [ {letter} ] }};\n" for key, letter in zip(spare, letters))
end = symbols.end() - 2
open(path, "w").write(text[:end] + lines + text[end:])
KEYMAP
    xkbcomp "$work/keymap.xkb" "$DISPLAY" 2>/dev/null || true
}
