#!/usr/bin/env bash
# How fast a desktop program that arrives late catches up with a room: a kovrel-relay on 127.0.0.1,
# kovrel-relay-load plays RECORDING into one room, in the frames a speaker's core sends (SPEED times
# faster than it was played), and leaves,
# then `kovrel --watch` joins under a private X server and plays the room's log; the script says how
# long it took to reach the log's last state, against the game's own time.
# Usage: tools/catch_up.sh BUILD_DIR RECORDING [SPEED]
set -u
build=$(cd "${1:?usage: catch_up.sh BUILD_DIR RECORDING [SPEED]}" && pwd)
recording=${2:?usage: catch_up.sh BUILD_DIR RECORDING [SPEED]}
speed=${3:-20}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
game="$build/game"
fail() {
    echo "catch_up.sh: $*" >&2
    exit 1
}
source "$here/xvfb_session.sh"
relay_pid=
watcher_pid=
trap '[ -n "$watcher_pid" ] && kill "$watcher_pid" 2>/dev/null; [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; cleanup' EXIT

# The hashes of a recording, one a line.
hashes() { awk 'go && $2 == "h" { n++ } $0 == "inputs" { go = 1 } END { print n + 0 }' "$1"; }

mkdir -p "$work/relay"
"$game/kovrel-relay" --dir "$game" --address 127.0.0.1 --port 0 --recordings "$work/relay" \
    >"$work/relay.out" 2>"$work/relay.err" &
relay_pid=$!
for _ in $(seq 100); do grep -q listening "$work/relay.out" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/.*127.0.0.1:\([0-9]*\)/\1/p' "$work/relay.out")
[ -n "$port" ] || fail "kovrel-relay does not listen: $(cat "$work/relay.err")"
# The frames a speaker's core sends for the game, and the game's length.
"$build/tools/kovrel-net-figures" --dir "$game" --frames "$work" "$recording" >"$work/figures.out" ||
    fail "the game does not play: $(cat "$work/figures.out")"
minutes=$(awk 'NR == 2 { print $2 }' "$work/figures.out")
"$build/tools/kovrel-relay-load" --relay "127.0.0.1:$port" --rooms 1 --watchers 0 --games 1 --speed "$speed" \
    --dir "$game" --frames "$work" "$recording" >"$work/load.out" 2>&1 || fail "the room was not played: $(cat "$work/load.out")"
code=$(sed -n 's/.*room \([A-Z0-9]\{10\}\) opened.*/\1/p' "$work/relay.err" | head -n 1)
[ -n "$code" ] || fail "no room: $(cat "$work/relay.err")"

# The room's own recording has the log's states so far; the watcher has caught up once its own has as
# many.
room=$(ls "$work"/relay/*_"$code".kovrec 2>/dev/null | head -n 1)
[ -n "$room" ] || fail "the relay keeps no recording of room $code"
want=$(hashes "$room")
start_xvfb
start=$(date +%s.%N)
XDG_DATA_HOME="$work/watcher" XDG_CONFIG_HOME="$work/watcher" "$game/kovrel" --dir "$game" --scale 1 --mute \
    --watch --join "127.0.0.1:$port/$code" --name Watcher >"$work/watcher.out" 2>"$work/watcher.err" &
watcher_pid=$!
mine=
for _ in $(seq 6000); do
    mine=$(ls "$work"/watcher/kovrel/recordings/*.kovrec 2>/dev/null | head -n 1)
    [ -n "$mine" ] && [ "$(hashes "$mine")" -ge "$want" ] && break
    kill -0 "$watcher_pid" 2>/dev/null || fail "the watcher ended: $(cat "$work/watcher.err")"
    sleep 0.01
done
seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
[ -n "$mine" ] && [ "$(hashes "$mine")" -ge "$want" ] || fail "the watcher did not catch up in a minute"
printf 'a late watcher played %.2f minutes of play (%d states) in %.2f s, its start included: %.0f times real time\n' \
    "$minutes" "$want" "$seconds" "$(echo "$minutes * 60 / $seconds" | bc -l)"
