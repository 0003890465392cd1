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
source "$here/machines.sh"

# The hashes of a recording, one line "CALL HASH" each.
hashes() { awk 'go { split($1, s, "/"); at += s[1]; if ($2 == "h") print at, $3 } $0 == "inputs" { go = 1 }' "$1"; }
# The states a recording went through, one hash a line, whatever the calls between.
states() { hashes "$1" | awk '{ print $2 }'; }
# A machine's own recordings, oldest first: a new one for each game it plays from the log.
recordings_of() { ls -tr "$work/$1/data/kovrel/recordings/"????-??-??_??-??-??*.kovrec | grep -v '_[A-Z0-9]\{10\}\.kovrec$'; }
own_recording() { recordings_of "$1" | tail -n 1; }
first_recording() { recordings_of "$1" | head -n 1; }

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

# took_the_lefts FOLDER: until the room, whose recording is in FOLDER, has taken Bruno's three Left
# keys of the first turn: its referee writes each key (scan code 75) at the wait point that reads it.
took_the_lefts() {
    local recording count
    for _ in $(seq 1200); do
        recording=$(room_recording "$1")
        count=$([ -n "$recording" ] && grep -c ' x 75$' "$recording")
        [ "${count:-0}" -ge 3 ] && return 0
        sleep 0.05
    done
    fail "the room never took Bruno's three Left keys (its recording: $(room_recording "$1"))"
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
            took_the_lefts "$work/alice/data/kovrel/recordings"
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
    relay_node relay --delay 150
    open_room alice --relay "${address[relay]}"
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
    # The room's referee holds none of its node's connections: the node's end is theirs.
    for referee in $(pgrep -P "${pid[first]}"); do
        sockets=$(find "/proc/$referee/fd" -lname 'socket:*' 2>/dev/null | wc -l)
        [ "$sockets" = 0 ] || fail "the referee holds $sockets of its node's sockets"
    done
    during_the_first_turn() {
        await carole "Bruno joue"
        took_the_lefts "$work/first"
        kill -TERM "${pid[first]}"
        wait "${pid[first]}" || fail "the first node did not stop cleanly: $(tail -n 4 "$work/first.out")"
        unset "pid[first]"
        await_line "$work/second.out" "room $code taken over"
        # Both players come back before anyone presses a key, Bruno though the game stands waiting
        # for his.
        await_line "$work/second.out" "room $code: machine 1 (Alice) is back"
        await_line "$work/second.out" "room $code: machine 2 (Bruno) is back"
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
