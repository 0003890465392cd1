#!/usr/bin/env bash
# How long a network game between desktop programs stops when its relay node stops: two kovrel-relay
# nodes share one Redis, Alice opens a room through the first and Bruno enters through the second; in
# Bruno's turn, while the game stands waiting for his keys, the first node is stopped (SIGTERM). The
# time is from the stop to the second node saying that both machines are back in the room it took
# over (the game goes on from there: Bruno's next key plays). Each round is a new room (and a new
# first node); at the end the median and the worst.
# Usage: tools/desktop_comeback.sh GAME_DIR [ROUNDS]
set -u
game=$(cd "${1:?usage: desktop_comeback.sh GAME_DIR [ROUNDS]}" && pwd)
rounds=${2:-10}
variant=figures
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/xvfb_session.sh"
source "$here/../tests/net/machines.sh"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# One room up to Bruno's turn, its first node stopped there: the milliseconds until the game goes on,
# in $took.
round() {
    relay_node first --redis "127.0.0.1:$redis_port"
    open_room alice --relay "${address[first]},${address[second]}"
    join="${address[second]},${address[first]}/$code"
    enter bruno
    await bruno "Alice joue"
    await alice "une touche pour commencer"
    key alice x
    await alice "Menu principal"
    key alice Return
    await alice "Emplacement"
    key alice Return
    await bruno "Joueur 2 :"
    await alice "Bruno joue"
    local from back
    from=$(now_ms)
    kill -TERM "${pid[first]}"
    for _ in $(seq 10000); do
        back=$(grep -c "room $code: machine [12] (.*) is back" "$work/second.out")
        [ "$back" = 2 ] && break
        sleep 0.002
    done
    took=$(($(now_ms) - from))
    [ "$back" = 2 ] || fail "the machines did not come back to the second node: $(cat "$work/second.out")"
    await alice "Bruno joue"
    await bruno "Joueur 2 :"
    wait "${pid[first]}"
    for name in alice bruno; do kill -9 "${pid[$name]}" 2>/dev/null; wait "${pid[$name]}" 2>/dev/null; done
    unset "pid[first]" "pid[alice]" "pid[bruno]"
    rm -rf "$work/alice" "$work/bruno" "$work"/alice.* "$work"/bruno.* "$work/first" "$work/first.out"
}

start_xvfb
redis_server
relay_node second --redis "127.0.0.1:$redis_port"
times=()
for i in $(seq "$rounds"); do
    round
    echo "round $i: $took ms"
    times+=("$took")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    printf "node stopped to the game going on, %d rounds: median %d ms, worst %d ms\n", NR, t[int((NR + 1) / 2)], t[NR] }'
