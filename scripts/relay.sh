#!/usr/bin/env bash
# Builds and starts a relay node for a try-out: kovrel-relay on port 8470 (or --port N), serving the
# page if it was built (scripts/play.sh --web). With --redis, a Redis of its own as well, on 127.0.0.1
# and a port of its own, keeping nothing on disk, with the node sharing its rooms through it: start a
# second node on the same Redis with  scripts/relay.sh --redis-at 127.0.0.1:PORT --port N.
# Ctrl-C stops them.
set -euo pipefail
cd "$(dirname "$0")/.."

port=8470
redis=""
redis_at=""
while [ $# -gt 0 ]; do
    case "$1" in
        --redis) redis=own ;;
        --redis-at) redis_at="$2"; shift ;;
        --port) port="$2"; shift ;;
        *) echo "usage: scripts/relay.sh [--redis | --redis-at HOST:PORT] [--port N]" >&2; exit 2 ;;
    esac
    shift
done

scripts/install-deps.sh play
[ -n "$redis" ] && { command -v redis-server >/dev/null || scripts/install-deps.sh test; }
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKOVREL_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target kovrel kovrel-relay game_data game_site
game=build/release/game

recordings="${XDG_DATA_HOME:-$HOME/.local/share}/kovrel/relay"
mkdir -p "$recordings"
options=(--port "$port" --dir "$game" --recordings "$recordings")
if [ -n "$redis" ]; then
    folder=$(mktemp -d)
    redis_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$folder" \
        --daemonize no --loglevel warning &
    redis_pid=$!
    trap 'kill $redis_pid 2>/dev/null; rm -rf "$folder"' EXIT
    until redis-cli -p "$redis_port" ping >/dev/null 2>&1; do sleep 0.1; done
    echo "relay.sh: Redis on 127.0.0.1:$redis_port (a second node: scripts/relay.sh --redis-at 127.0.0.1:$redis_port --port $((port + 1)))"
    redis_at="127.0.0.1:$redis_port"
fi
[ -n "$redis_at" ] && options+=(--redis "$redis_at")
"$game/kovrel-relay" "${options[@]}"
