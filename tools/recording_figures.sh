#!/usr/bin/env bash
# The recordings' figures: log size per minute of play (a typical game, and nonstop mouse motion),
# headless replay speed against the game's own time, and the size and encoding time of a GIF clip.
# Plays two games in the real window under Xvfb (nothing is kept), then times kovrel-replay.
# Usage: tools/recording_figures.sh GAME_DIR [KEEP_DIR]   (KEEP_DIR: where the logs and the clip stay)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
keep=${2:-}
source "$here/record_games.sh" "${1:?usage: recording_figures.sh GAME_DIR [KEEP_DIR]}"

# A minute or so as people play: menus, a name, aiming with the keys, flights, a look with the mouse.
game_typical() {
    pass_title
    key Down Down Return; stand 0.5; key Return; stand 0.5
    key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    type_text "Léa"; stand 1; key Return; stand 0.5; key Right Return; stand 0.5
    key Up Up
    new_game
    for turn in 1 2 3 4 5 6; do
        key Up Up Up Left Left; stand 1.5
        for x in 150 300 450; do point $x 350; stand 0.3; done
        key Return; stand 4
    done
    key Escape; stand 0.6
    key Down Down Down Down Down Down Down Return; stand 1
    key space; stand 0.8
    quit_from_main_menu
}

# The pointer never still for 30 s, over a person's turn.
game_motion() {
    pass_title
    new_game
    local end=$((SECONDS + 30)) x=0
    while [ $SECONDS -lt $end ]; do
        xdotool mousemove --window "$window" $((40 + x % 1200)) $((300 + x % 500)) 2>/dev/null
        x=$((x + 7))
        sleep 0.008
    done
    close_window
}

start_recording_session
replay="$game_dir/kovrel-replay"
for game in typical motion; do
    log="$work/$game.kovrec"
    record_game "$game" "$log"
    start=$(date +%s.%N)
    report=$("$replay" --play "$log" --dir "$game_dir" --check) || fail "$game: $report"
    elapsed=$(echo "$(date +%s.%N) - $start" | bc -l)
    seconds=$(echo "$report" | sed -n 's/.*(\([0-9.]*\) s of play).*/\1/p')
    bytes=$(wc -c <"$log")
    gzipped=$(gzip -9 -c "$log" | wc -c)
    printf '%s: %.1f s of play, %d bytes (%.2f KB/min; gzipped %.2f KB/min); replay with --check %.3f s, %.0fx the time of play\n' \
        "$game" "$seconds" "$bytes" "$(echo "$bytes / 1024 / $seconds * 60" | bc -l)" \
        "$(echo "$gzipped / 1024 / $seconds * 60" | bc -l)" "$elapsed" "$(echo "$seconds / $elapsed" | bc -l)"
done

# GIF clips: the committed 30 s game with the mouse and a computer player, whole, and the typical game
# from its first turn to its end; at 20 frames a second and at the window's 60.
clip() {
    local name=$1 log=$2 fps=$3
    shift 3
    local start elapsed frames length report
    start=$(date +%s.%N)
    report=$("$replay" --play "$log" --dir "$game_dir" --any-build --gif "$work/$name.gif" --fps "$fps" "$@" 2>/dev/null) ||
        fail "$report"
    elapsed=$(echo "$(date +%s.%N) - $start" | bc -l)
    frames=$(identify "$work/$name.gif" | wc -l)
    length=$(identify -format '%T\n' "$work/$name.gif" | paste -sd+ | bc)
    printf 'GIF %s at %d frames/s: %.1f s long, %d KB, %d frames, %.3f s to replay and write\n' "$name" "$fps" \
        "$(echo "$length / 100" | bc -l)" "$(($(wc -c <"$work/$name.gif") / 1024))" "$frames" "$elapsed"
}
for fps in 20 60; do
    clip mouse "$here/../tests/recordings/mouse.kovrec" $fps
    clip typical-from-first-turn "$work/typical.kovrec" $fps --from turn:
done

if [ -n "$keep" ]; then
    mkdir -p "$keep" && cp "$work"/*.kovrec "$work"/*.gif "$keep"/
fi
