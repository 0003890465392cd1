# Sourced by the scripts that play network games between desktop programs under a private X server
# (after tools/xvfb_session.sh): the machines, each with data and settings folders of its own, their
# windows and keys, and the relay nodes and the Redis they share, each on 127.0.0.1 and a free port.
# The sourcing script names itself in $variant, for what fail says; $game is the game's folder.

declare -A pid window
fail() {
    [ -n "${KOVREL_KEEP:-}" ] && cp -r "$work" "$KOVREL_KEEP"
    echo "FAIL ($variant): $*" >&2
    for f in "$work"/*.err; do [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 8 "$f"; }; done >&2
    exit 1
}
stop_machines() {
    for p in "${pid[@]}"; do kill -9 "$p" 2>/dev/null; done
    cleanup
}
trap stop_machines EXIT

# start NAME PROGRAM ARGUMENTS...: a machine with data and settings folders of its own.
start() {
    local name=$1 program=$2
    shift 2
    mkdir -p "$work/$name"
    XDG_DATA_HOME="$work/$name/data" XDG_CONFIG_HOME="$work/$name/config" \
        "$program" --dir "$game" --scale 1 "$@" >>"$work/$name.out" 2>>"$work/$name.err" &
    pid[$name]=$!
    window[$name]=$(timeout 10 xdotool search --sync --pid "${pid[$name]}" 2>/dev/null | head -n 1)
    [ -n "${window[$name]}" ] || fail "$name: no window"
}

title() { xdotool getwindowname "${window[$1]}" 2>/dev/null; }

# await NAME TEXT: until NAME's title says TEXT (a minute at most).
await() {
    for _ in $(seq 1200); do
        case "$(title "$1")" in *"$2"*) return 0 ;; esac
        kill -0 "${pid[$1]}" 2>/dev/null || fail "$1 ended before its title said '$2'"
        sleep 0.05
    done
    fail "$1's title never said '$2' (it says '$(title "$1")')"
}

key() { local name=$1; shift; xdotool key --window "${window[$name]}" --delay 80 "$@" 2>/dev/null; }
typed() { xdotool type --window "${window[$1]}" --delay 100 "$2" 2>/dev/null; }

# finish NAME [STATUS]: the program ends by itself, with STATUS (0 by default).
finish() {
    for _ in $(seq 600); do kill -0 "${pid[$1]}" 2>/dev/null || break; sleep 0.05; done
    kill -0 "${pid[$1]}" 2>/dev/null && fail "$1 still runs after the game ended"
    wait "${pid[$1]}"
    local status=$?
    [ "$status" = "${2:-0}" ] || fail "$1 ended with status $status"
    unset "pid[$1]"
}

# open_room NAME [--relay ADDRESS]: NAME opens a room with seed 1; $join is how others enter it.
open_room() {
    local name=$1
    shift
    local where=(--listen 127.0.0.1:0)
    [ $# -gt 0 ] && where=("$@")
    start "$name" "$game/kovrel" --host "${where[@]}" --seed 1 --mute --name "${name^}"
    for _ in $(seq 200); do grep -q 'kovrel --join ' "$work/$name.out" 2>/dev/null && break; sleep 0.05; done
    join=$(sed -n 's/.*kovrel --join //p' "$work/$name.out" | tail -n 1)
    [ -n "$join" ] || fail "$name opened no room: $(cat "$work/$name.err")"
    code=${join##*/}
}

enter() { local name=$1; shift; start "$name" "${program:-$game/kovrel}" --join "$join" --name "${name^}" "$@"; }

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# await_line FILE TEXT: until FILE holds TEXT (a minute at most).
await_line() {
    for _ in $(seq 1200); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
    fail "$(basename "$1") never said '$2'"
}

# relay_node NAME [OPTIONS...]: a kovrel-relay on 127.0.0.1 with a recordings folder of its own, its
# address in ${address[NAME]}.
declare -A address
relay_node() {
    local name=$1
    shift
    mkdir -p "$work/$name"
    "$game/kovrel-relay" --dir "$game" --address 127.0.0.1 --port 0 --recordings "$work/$name" "$@" \
        >"$work/$name.out" 2>&1 &
    pid[$name]=$!
    await_line "$work/$name.out" "listening on"
    address[$name]=127.0.0.1:$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\)/\1/p' "$work/$name.out")
}

# A Redis of the test's own, on a free port, keeping nothing on disk.
redis_server() {
    mkdir -p "$work/redis"
    for _ in 1 2 3; do
        redis_port=$(free_port)
        redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$work/redis" \
            --daemonize no --loglevel warning >"$work/redis.out" 2>&1 &
        pid[redis]=$!
        for _ in $(seq 100); do
            redis-cli -p "$redis_port" ping >/dev/null 2>&1 && return 0
            kill -0 "${pid[redis]}" 2>/dev/null || break
            sleep 0.05
        done
    done
    fail "redis-server does not start: $(cat "$work/redis.out")"
}

