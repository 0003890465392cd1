#!/usr/bin/env bash
# The speaker's sound device in the real window: kovrel loads ALSA at its first tone, not before, and
# with no sound card and no sound server not at all; with a device that is missing or an ALSA that
# cannot read its configuration it plays silent and says nothing; on ALSA's null device its speaker's
# thread plays the input box's beeps. In each case it reaches the main menu and an input box, beeps
# there, and its close button ends it with exit code 0.
# Usage: sound_device_test.sh GAME_DIR
set -u

game_dir=$(cd "${1:?usage: sound_device_test.sh GAME_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/xvfb_session.sh"

fail() {
    echo "FAIL: ${case_name:-}: $*" >&2
    [ -s "$work/err" ] && tail -n 5 "$work/err" >&2
    [ -n "$kovrel_pid" ] && kill -KILL "$kovrel_pid" 2>/dev/null
    exit 1
}

for tool in Xvfb xdotool python3; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
[ -x "$game_dir/kovrel" ] || fail "no kovrel in $game_dir"
start_xvfb

# Waits for the window of kovrel_pid to take a title that holds TEXT (at most 20 s); its id in $window.
await_title() {
    [ -n "${window:-}" ] || window=$(kovrel_window "$kovrel_pid")
    [ -n "$window" ] && title_holds "$1"
}

alsa_mapped() { grep -q 'libasound\.so' /proc/"$kovrel_pid"/maps; }

# The nanoseconds the speaker's thread has run, by the scheduler's clock (0 without one).
speaker_time() {
    local comm
    for comm in /proc/"$kovrel_pid"/task/*/comm; do
        [ "$(cat "$comm" 2>/dev/null)" = kovrel-speaker ] && { cut -d ' ' -f 1 "${comm%comm}schedstat"; return; }
    done
    echo 0
}

# Runs kovrel under env's arguments before "--", with kovrel's own after it, to an input box where Backspace beeps, and closes its window.
# LOADS (yes/no): whether libasound is mapped after the beeps (never before the first); PLAYS (yes/no):
# whether the speaker's thread runs then.
play_beeps() {
    local loads=$1 plays=$2 environment=()
    shift 2
    while [ $# -gt 0 ] && [ "$1" != -- ]; do environment+=("$1"); shift; done
    shift
    (cd "$game_dir" && exec env -u KOVREL_SOUND_DEVICE "${environment[@]}" ./kovrel "$@" >"$work/out" 2>"$work/err") &
    kovrel_pid=$!
    window=
    await_title "une touche pour commencer" || fail "the title screen does not come"
    xdotool key --window "$window" space 2>/dev/null
    await_title "Menu principal" || fail "the main menu does not come"
    # A program linked with a library that links libasound has it mapped from the start whatever it does.
    [ "$linked_alsa" = yes ] || ! alsa_mapped || fail "libasound is loaded before the first tone"
    # "- Noms des joueurs", the first player: the input box for the new name holds "Joueur 1". Backspace
    # clears it, then beeps.
    xdotool key --window "$window" --delay 100 Down Down Return 2>/dev/null
    await_title "Noms des joueurs" || fail "the list of players does not come"
    xdotool key --window "$window" Return 2>/dev/null
    await_title "Nouveau nom pour" || fail "the name's input box does not come"
    xdotool key --window "$window" --delay 50 $(printf 'BackSpace %.0s' $(seq 12)) 2>/dev/null
    xdotool key --window "$window" Escape 2>/dev/null
    await_title "Contrôle du tank" || fail "the input box does not close"
    # The speaker's thread opens the device at the first tone, on its own time: what is expected to
    # come is awaited (5 s at most); what is expected not to come is looked at once it could have.
    local mapped=no running=no
    for _ in $(seq 50); do
        alsa_mapped && mapped=yes
        [ "$(speaker_time)" -gt 0 ] && running=yes
        { [ "$loads" = no ] || [ "$mapped" = yes ]; } && { [ "$plays" = no ] || [ "$running" = yes ]; } && break
        sleep 0.1
    done
    [ "$mapped" = "$loads" ] || [ "$linked_alsa" = yes ] || fail "libasound mapped: $mapped, expected $loads"
    [ "$running" = "$plays" ] || fail "the speaker thread plays: $running, expected $plays"
    close_and_await_exit
    [ -s "$work/err" ] && fail "kovrel wrote to standard error: $(head -n 3 "$work/err")"
    echo "ok: $case_name"
}

linked_alsa=no
ldd "$game_dir/kovrel" | grep -q 'libasound\.so' && linked_alsa=yes
if [ -e /dev/snd ]; then
    echo "skipped: no sound card and no sound server (this machine has /dev/snd)"
else
    case_name="no sound card and no sound server"
    play_beeps no no -u XDG_RUNTIME_DIR -u PULSE_SERVER
fi
case_name="a device that does not exist"
play_beeps yes no KOVREL_SOUND_DEVICE=kovrel_missing_device
case_name="ALSA without its configuration"
play_beeps yes no KOVREL_SOUND_DEVICE=default ALSA_CONFIG_PATH="$work/missing.conf"
case_name="ALSA's null device"
play_beeps yes yes KOVREL_SOUND_DEVICE=null
case_name="the sound off (--mute) with a device"
play_beeps no no KOVREL_SOUND_DEVICE=null -- --mute
echo "PASS"
