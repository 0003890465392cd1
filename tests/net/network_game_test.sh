#!/usr/bin/env bash
# Network games between desktop programs, each in a window of its own under a private X server, every
# key sent to the window of the machine whose player it is for. At the end each machine's own
# recording has the relay's hashes, call for call (the same screens, records and wait points at every
# one), and the relay's recording replays with kovrel-replay --play --check. Variants:
#   two        two players through the relay inside the first program (kovrel --host)
#   spectator  the same, and a third program that watches from the second round on
#   rejoin     the second player's program is killed in the middle of its turn and started again
#   delay      through kovrel-relay --delay 150: the same game as through the relay inside, at its pace
#   differs    a watcher whose build has one rule changed is told where it differs, and named
#   nodes      two kovrel-relay nodes sharing one Redis: the room opened on the first, a player and a
#              watcher entering through the second; the first node stops in the middle of a turn, every
#              machine comes back through the next relay of its list and the game ends on the second
# Usage: network_game_test.sh GAME_DIR VARIANT OTHER_RULE_PROGRAM
set -u
game=$(cd "${1:?usage: network_game_test.sh GAME_DIR VARIANT OTHER_RULE_PROGRAM}" && pwd)
variant=${2:?}
other_rule=${3:?}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../tools/xvfb_session.sh"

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

# The hashes of a recording, one line "CALL HASH" each.
hashes() { awk 'go { split($1, s, "/"); at += s[1]; if ($2 == "h") print at, $3 } $0 == "inputs" { go = 1 }' "$1"; }
# The states a recording went through, one hash a line, whatever the calls between.
states() { hashes "$1" | awk '{ print $2 }'; }
# A machine's own recordings, oldest first: a new one for each game it plays from the log.
recordings_of() { ls -tr "$work/$1/data/kovrel/recordings/"????-??-??_??-??-??*.kovrec | grep -v '_[A-Z0-9]\{10\}\.kovrec$'; }
own_recording() { recordings_of "$1" | tail -n 1; }
first_recording() { recordings_of "$1" | head -n 1; }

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

# Two players, seed 1: player 2 (bruno) opens the first round and fires, player 1 (alice) ends it with
# the typed command "tuer"; in the second alice fires first and bruno ends it; alice quits from the
# main menu, which ends the game for everyone. Hooks let the variants act on the way.
play_game() {
    await bruno "Alice joue"
    await alice "une touche pour commencer"
    key alice x
    await alice "Menu principal"
    key alice Return
    await alice "Emplacement"
    key alice Return
    await bruno "Joueur 2 :"
    key bruno Left Left Left
    during_the_first_turn
    key bruno Up Up Return
    await alice "Joueur 1 :"
    typed alice tuer2
    await alice "1er tour"
    after_the_first_round
    key alice Return
    await alice "Joueur 1 :"
    key alice Return
    await bruno "Joueur 2 :"
    typed bruno tuer1
    await alice "Statistiques"
    key alice space
    await alice "Menu principal"
    key alice Escape
    await alice "Quitter Kovrel"
    key alice Left Return
}
during_the_first_turn() { :; }
after_the_first_round() { :; }

# Each machine's game was the room's at every wait point, and the room's recording replays.
check_room() {
    local relay=$1
    shift
    [ -f "$relay" ] || fail "no recording of the room ($relay)"
    "$game/kovrel-replay" --play "$relay" --dir "$game" --check >"$work/replay.out" 2>&1 ||
        fail "the room's recording does not replay: $(cat "$work/replay.out")"
    hashes "$relay" >"$work/relay.hashes"
    [ "$(wc -l <"$work/relay.hashes")" -gt 10 ] || fail "the room's recording is too short to be the game: $(cat "$relay")"
    for name in "$@"; do
        hashes "$(own_recording "$name")" >"$work/$name.hashes"
        cmp -s "$work/$name.hashes" "$work/relay.hashes" ||
            fail "$name's game differs from the room's: $(diff "$work/$name.hashes" "$work/relay.hashes" | head -n 4)"
    done
}

room_recording() { ls "$1"/*_"$code".kovrec 2>/dev/null | head -n 1; }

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

start_xvfb
case "$variant" in
two | spectator | rejoin | differs)
    open_room alice
    enter bruno
    if [ "$variant" = differs ]; then
        program=$other_rule enter carole --watch
    fi
    if [ "$variant" = spectator ]; then
        after_the_first_round() {
            enter carole --watch
            await carole "Alice joue"
        }
    fi
    if [ "$variant" = rejoin ]; then
        during_the_first_turn() {
            sleep 0.5 # the keys on their way to the room
            kill -9 "${pid[bruno]}"
            wait "${pid[bruno]}" 2>/dev/null
            await alice "en attente de Bruno"
            mv "$work/bruno/data/kovrel/recordings" "$work/bruno-killed"
            enter bruno
            await bruno "Joueur 2 :"
        }
    fi
    play_game
    finish alice
    finish bruno
    machines=(alice bruno)
    if [ "$variant" = spectator ]; then
        finish carole
        machines+=(carole)
    fi
    check_room "$(room_recording "$work/alice/data/kovrel/recordings")" "${machines[@]}"
    if [ "$variant" = rejoin ]; then
        # What the killed program had of the game was the room's too.
        killed=$(ls "$work/bruno-killed"/*.kovrec | head -n 1)
        hashes "$killed" >"$work/killed.hashes"
        [ -s "$work/killed.hashes" ] || fail "the killed program recorded nothing"
        head -n "$(wc -l <"$work/killed.hashes")" "$work/relay.hashes" | cmp -s - "$work/killed.hashes" ||
            fail "the killed program's game differs from the room's"
    fi
    if [ "$variant" = differs ]; then
        finish carole 1
        named=$(grep -m 1 'machine 3 (Carole) differs' "$work/alice.err") || fail "nobody named Carole's game as differing"
        at=$(sed -n 's/.*at call \([0-9]*\),.*/\1/p' <<<"$named")
        # The first wait point where Carole's own hashes leave the room's is the one named.
        first=$(diff <(hashes "$(first_recording carole)") "$work/relay.hashes" | sed -n 's/^[<>] \([0-9]*\) .*/\1/p' |
            sort -n | head -n 1)
        [ -n "$at" ] && [ "$at" = "$first" ] || fail "Carole was named at call '$at', her game first differs at '$first'"
        grep -q "diffère" "$work/carole.err" || fail "Carole was not told"
    fi
    ;;
delay)
    # The same game through the relay inside, then through a relay that holds every message 150 ms.
    open_room alice
    enter bruno
    play_game
    finish alice
    finish bruno
    check_room "$(room_recording "$work/alice/data/kovrel/recordings")" alice bruno
    states "$(room_recording "$work/alice/data/kovrel/recordings")" >"$work/quick.states"
    rm -rf "$work/alice" "$work/bruno" "$work"/alice.* "$work"/bruno.*
    mkdir -p "$work/relay"
    "$game/kovrel-relay" --dir "$game" --address 127.0.0.1 --port 0 --delay 150 --recordings "$work/relay" \
        >"$work/relay.out" 2>"$work/relay.err" &
    pid[relay]=$!
    for _ in $(seq 200); do grep -q 'listening on' "$work/relay.out" 2>/dev/null && break; sleep 0.05; done
    port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\)/\1/p' "$work/relay.out")
    [ -n "$port" ] || fail "kovrel-relay does not listen: $(cat "$work/relay.err")"
    open_room alice --relay "127.0.0.1:$port"
    enter bruno
    play_game
    finish alice
    finish bruno
    check_room "$(room_recording "$work/relay")" alice bruno
    states "$(room_recording "$work/relay")" | cmp -s - "$work/quick.states" ||
        fail "the game through the slow relay is not the game through the quick one"
    ;;
nodes)
    redis_server
    relay_node first --redis "127.0.0.1:$redis_port"
    relay_node second --redis "127.0.0.1:$redis_port"
    open_room alice --relay "${address[first]},${address[second]}"
    [ "$join" = "${address[first]},${address[second]}/$code" ] || fail "the command to join is '$join'"
    join="${address[second]},${address[first]}/$code"
    enter bruno
    enter carole --watch
    during_the_first_turn() {
        await carole "Bruno joue"
        sleep 0.5 # the keys on their way to the room
        kill -TERM "${pid[first]}"
        wait "${pid[first]}" || fail "the first node did not stop cleanly: $(tail -n 4 "$work/first.out")"
        unset "pid[first]"
        await_line "$work/second.out" "room $code taken over"
    }
    play_game
    finish alice
    finish bruno
    finish carole
    check_room "$(room_recording "$work/second")" alice bruno carole
    for name in alice bruno carole; do
        [ "$(recordings_of "$name" | wc -l)" = 1 ] || fail "$name played the game from the log again"
    done
    ;;
*) fail "no variant $variant" ;;
esac
echo "ok: network game ($variant)"
