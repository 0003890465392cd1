#!/usr/bin/env bash
# How long the rooms of a relay node that stops take to go on on another: a Redis of its own and two
# kovrel-relay nodes sharing it, each on 127.0.0.1 and a free port; kovrel-relay-load plays ROOMS rooms
# of the committed recordings through them (each room opened on the first node, one watcher a room on
# the second), and after SECONDS / 3 the first node is stopped (SIGTERM). kovrel-relay-load then says
# the time from each speaker's connection lost to its next frame in the log, and the watchers' extra
# delay. Usage: tools/relay_takeover.sh BUILD_DIR [ROOMS] [SECONDS]
set -u
build=$(cd "${1:?usage: relay_takeover.sh BUILD_DIR [ROOMS] [SECONDS]}" && pwd)
rooms=${2:-50}
seconds=${3:-30}
game=$build/game
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
variant=takeover
source "$here/xvfb_session.sh" # the scratch folder and its clean-up; no X server is started
source "$here/../tests/net/machines.sh"

redis_server
relay_node first --redis "127.0.0.1:$redis_port"
relay_node second --redis "127.0.0.1:$redis_port"
"$build/tools/kovrel-relay-load" --relay "${address[first]},${address[second]}" --rooms "$rooms" --watchers 1 \
    --seconds "$seconds" --dir "$game" "$here"/../tests/recordings/*.kovrec >"$work/load.out" 2>&1 &
pid[load]=$!
sleep "$((seconds / 3))"
kill -TERM "${pid[first]}"
wait "${pid[first]}"
unset "pid[first]"
wait "${pid[load]}"
unset "pid[load]"
grep -v "^room .*: \(live\|lost\)" "$work/load.out"
echo "rooms taken over by the second node: $(grep -c "taken over" "$work/second.out")"
