#!/usr/bin/env bash
# Network play's figures. First, for each recorded game played through the lockstep core with no network
# between (kovrel-net-figures): the bytes a minute of play costs the speaker and a listener, how many
# times faster than the game a machine that arrives late catches up, and a referee's processor time.
# Then rooms of live play through one kovrel-relay on 127.0.0.1 (kovrel-relay-load sends those games'
# frames, as the core sent them, in real time, one watcher a room): the processor the relay and its referees take, as rooms a
# core holds, and how long a speaker's frame takes to come back as the room's log.
# Usage: tools/network_figures.sh BUILD_DIR [ROOMS] [SECONDS] [RECORDING...]
#   (tools/recording_figures.sh GAME_DIR KEEP_DIR keeps a typical game's recording in KEEP_DIR)
set -u
build=$(cd "${1:?usage: network_figures.sh BUILD_DIR [ROOMS] [SECONDS] [RECORDING...]}" && pwd)
rooms=${2:-100}
seconds=${3:-40}
shift $(($# < 3 ? $# : 3))
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
recordings=("$@")
[ ${#recordings[@]} -gt 0 ] || recordings=("$here"/../tests/recordings/*.kovrec)
game="$build/game"
work=$(mktemp -d)
relay_pid=
trap '[ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; wait; rm -rf "$work"' EXIT

echo "== Through the core, no network (bytes and seconds for a minute of play)"
"$build/tools/kovrel-net-figures" --dir "$game" --frames "$work" "${recordings[@]}" || exit 1

# The processor time (in clock ticks) of a process and all it started.
ticks() {
    local total=0 pid
    for pid in "$1" $(pgrep -P "$1"); do
        [ -r "/proc/$pid/stat" ] || continue
        total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
    done
    echo "$total"
}

echo "== $rooms rooms through one kovrel-relay, $seconds s"
"$game/kovrel-relay" --dir "$game" --address 127.0.0.1 --port 0 --recordings "$work" >"$work/relay.out" 2>"$work/relay.err" &
relay_pid=$!
for _ in $(seq 100); do grep -q listening "$work/relay.out" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/.*127.0.0.1:\([0-9]*\)/\1/p' "$work/relay.out")
[ -n "$port" ] || { echo "kovrel-relay does not listen: $(cat "$work/relay.err")"; exit 1; }
"$build/tools/kovrel-relay-load" --relay "127.0.0.1:$port" --rooms "$rooms" --watchers 1 --seconds "$seconds" \
    --dir "$game" --frames "$work" "${recordings[@]}" >"$work/load.out" 2>&1 &
load_pid=$!
# The middle half of the run, every room live.
sleep "$(echo "$seconds / 4" | bc -l)"
before=$(ticks "$relay_pid")
start=$(date +%s.%N)
sleep "$(echo "$seconds / 2" | bc -l)"
after=$(ticks "$relay_pid")
elapsed=$(echo "$(date +%s.%N) - $start" | bc -l)
wait "$load_pid"
grep -E '^(rooms at once|frames sent|frame to|log at|connections)' "$work/load.out"
hertz=$(getconf CLK_TCK)
share=$(echo "($after - $before) / $hertz / $elapsed" | bc -l)
printf 'relay and referees: %.1f %% of a core for %d rooms: %.0f rooms a core\n' \
    "$(echo "$share * 100" | bc -l)" "$rooms" "$(echo "$rooms / $share" | bc -l)"
