#!/usr/bin/env bash
# The time from a key on one machine to its effect on another machine's screen, beyond the effect on
# its own: two desktop programs in one room on 127.0.0.1 (the relay inside the first), side by side
# under a private X server; the first one's player moves about the main menu with Down and Up, and
# tools/key_latency.py times each key's change on both screens.
# Usage: tools/key_latency.sh GAME_DIR [KEYS]
set -u
game=$(cd "${1:?usage: key_latency.sh GAME_DIR [KEYS]}" && pwd)
keys=${2:-30}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() {
    echo "key_latency.sh: $*" >&2
    exit 1
}
source "$here/xvfb_session.sh"
declare -A pid window
trap 'for p in "${pid[@]}"; do kill "$p" 2>/dev/null; done; cleanup' EXIT

start() {
    local name=$1
    shift
    XDG_DATA_HOME="$work/$name/data" XDG_CONFIG_HOME="$work/$name/config" \
        "$game/kovrel" --dir "$game" --scale 1 --mute --name "${name^}" "$@" >>"$work/$name.out" 2>>"$work/$name.err" &
    pid[$name]=$!
    window[$name]=$(timeout 10 xdotool search --sync --pid "${pid[$name]}" 2>/dev/null | head -n 1)
    [ -n "${window[$name]}" ] || fail "$name: no window"
}
await() {
    for _ in $(seq 400); do
        case "$(xdotool getwindowname "${window[$1]}" 2>/dev/null)" in *"$2"*) return 0 ;; esac
        sleep 0.05
    done
    fail "$1's title never said '$2'"
}

start_xvfb
start alice --host --listen 127.0.0.1:0 --seed 1
for _ in $(seq 200); do grep -q 'kovrel --join ' "$work/alice.out" 2>/dev/null && break; sleep 0.05; done
join=$(sed -n 's/.*kovrel --join //p' "$work/alice.out" | tail -n 1)
[ -n "$join" ] || fail "no room: $(cat "$work/alice.err")"
start bruno --join "$join"
xdotool windowmove "${window[alice]}" 0 0 windowmove "${window[bruno]}" 0 500
await bruno "Alice joue"
await alice "une touche pour commencer"
xdotool key --window "${window[alice]}" x
await alice "Menu principal"
sleep 1
"$here/key_latency.py" "${window[alice]}" "${window[bruno]}" "$keys" Down Up
