#!/usr/bin/env bash
# The game as a player installs it: `cmake --install` into a scratch prefix and the files of the Debian
# package unpacked into a scratch root. Each copy is checked by the desktop's validators and started from
# another folder under a private X server, where it must find its own files, reach the main menu, and
# end with exit code 0 when its window is closed, printing nothing on the terminal. Also: the
# command line's exit codes, --scale and --fullscreen, F12 kept from the game, and the not-found screen
# held until a key.
# Usage: install_test.sh BUILD_DIR
set -u

build=$(cd "${1:?usage: install_test.sh BUILD_DIR}" && pwd)
source "$(dirname "$0")/../../tools/xvfb_session.sh"
close_window="$(cd "$(dirname "$0")/../../tools" && pwd)/close_window.py"

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/kovrel.out "$work"/kovrel.err; do
        [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}

for tool in Xvfb openbox xdotool xprop python3 identify desktop-file-validate appstreamcli lintian dpkg-deb cpack man; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# ---- The installed files ----

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(tail -n 5 "$work/install.log")"

# Checks one installed tree: ROOT is the prefix.
check_tree() {
    local root=$1 size
    [ -x "$root/games/kovrel" ] || fail "no program in $root/games"
    ls "$root"/share/games/kovrel/bgi/*.BGI >/dev/null 2>&1 || fail "no graphics driver in $root/share/games/kovrel/bgi"
    for size in 16 22 24 32 48 64 128 256; do
        local icon=$root/share/icons/hicolor/${size}x$size/apps/kovrel.png
        [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x$size" ] || fail "icon $icon is not ${size}x$size"
    done
    desktop-file-validate "$root/share/applications/org.kovrel.kovrel.desktop" >"$work/validate.log" 2>&1 ||
        fail "desktop-file-validate: $(cat "$work/validate.log")"
    grep -qx 'Categories=Game;StrategyGame;' "$root/share/applications/org.kovrel.kovrel.desktop" ||
        fail "the menu entry is not in the Game category"
    appstreamcli validate --no-net "$root/share/metainfo/org.kovrel.kovrel.metainfo.xml" >"$work/validate.log" 2>&1 ||
        fail "appstreamcli validate: $(cat "$work/validate.log")"
    # man warns about what it cannot lay out (bad requests, lines it cannot break).
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man6/kovrel.6.gz" 2>"$work/man.err" >"$work/man.txt" ||
        fail "man cannot show the page"
    [ -s "$work/man.err" ] && fail "the manual page has faults: $(head -n 5 "$work/man.err")"
    for section in OPTIONS TOUCHES FICHIERS ENVIRONNEMENT; do
        grep -q "^$section" "$work/man.txt" || fail "the manual page has no $section section"
    done
    # The English page, where man finds it for an English locale.
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/en/man6/kovrel.6.gz" 2>"$work/man.err" >"$work/man.txt" ||
        fail "man cannot show the English page"
    [ -s "$work/man.err" ] && fail "the English manual page has faults: $(head -n 5 "$work/man.err")"
    for section in OPTIONS KEYS FILES ENVIRONMENT; do
        grep -q "^$section" "$work/man.txt" || fail "the English manual page has no $section section"
    done
    [ -f "$root/share/games/kovrel/lang/en/kovrel.mo" ] || fail "no English catalogue in $root/share/games/kovrel/lang/en"
    grep -q '^Comment\[en\]=Turn-based artillery' "$root/share/applications/org.kovrel.kovrel.desktop" ||
        fail "the menu entry has no English comment"
    grep -q '<summary xml:lang="en">Turn-based artillery' "$root/share/metainfo/org.kovrel.kovrel.metainfo.xml" ||
        fail "the metainfo has no English summary"
    # Each manual page's one-line description says what the menu entry does, in its language.
    local page heading comment description
    for page in "man6/kovrel.6.gz|NOM|Comment" "en/man6/kovrel.6.gz|NAME|Comment\\[en\\]"; do
        IFS='|' read -r page heading comment <<<"$page"
        description=$(zcat "$root/share/man/$page" | sed -n "/^\.SH $heading\$/{n;s/^kovrel \\\\- //p}")
        comment=$(sed -n "s/^$comment=//p" "$root/share/applications/org.kovrel.kovrel.desktop")
        [ "${description^}" = "$comment" ] ||
            fail "the manual page $page says « $description », the menu entry « $comment »"
    done
}
check_tree "$prefix"
echo "ok: installed into a prefix, icons, validators and manual page"

# ---- The command line, with no display: a window would end in code 1 with "no display" ----

elsewhere=$work/elsewhere
mkdir -p "$elsewhere" "$work/empty"

# ARGUMENTS | exit code | standard output's first line | standard error's first line
command_cases=(
    "--help|0|Kovrel, artillerie au tour par tour de 2 à 8 joueurs, sur un même PC ou en réseau.|"
    "--version|0|kovrel 3.0|"
    "--bogus|2||kovrel : option inconnue : --bogus"
    "--scale 0|2||kovrel : --scale : « 0 » n'est pas un nombre de 1 à 8"
    "--dir /no/such/folder|2||kovrel : --dir : « /no/such/folder » n'est pas un dossier"
    "--seed|2||kovrel : --seed attend une valeur (N)"
)
for case in "${command_cases[@]}"; do
    IFS='|' read -r arguments code out err <<<"$case"
    # shellcheck disable=SC2086 # the arguments are split on purpose
    (cd "$elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/games/kovrel" $arguments >"$work/cli.out" 2>"$work/cli.err")
    got=$?
    [ "$got" = "$code" ] || fail "kovrel $arguments: exit code $got, not $code ($(cat "$work/cli.err"))"
    [ "$(head -n 1 "$work/cli.out")" = "$out" ] || fail "kovrel $arguments writes: $(head -n 1 "$work/cli.out")"
    [ "$(head -n 1 "$work/cli.err")" = "$err" ] || fail "kovrel $arguments says: $(head -n 1 "$work/cli.err")"
    if [ "$code" = 2 ]; then
        [ "$(wc -l <"$work/cli.err")" = 2 ] || fail "kovrel $arguments: not one line and the usage: $(cat "$work/cli.err")"
        grep -q '^usage : kovrel ' "$work/cli.err" || fail "kovrel $arguments: no usage"
    fi
done
echo "ok: the command line's answers and exit codes (${#command_cases[@]} cases), no window opened"

# The relay's: ARGUMENTS | exit code | standard output's first line | standard error's first line
relay_cases=(
    "--help|0|usage: kovrel-relay [--port N] [--address ADDRESS] [--site FOLDER] [--recordings FOLDER] [--dir FOLDER]|"
    "--port|2||kovrel-relay: --port needs a value"
    "--port 70000|2||kovrel-relay: --port: '70000' is not a number from 0 to 65535"
)
for case in "${relay_cases[@]}"; do
    IFS='|' read -r arguments code out err <<<"$case"
    # shellcheck disable=SC2086 # the arguments are split on purpose
    (cd "$elsewhere" && "$prefix/games/kovrel-relay" $arguments >"$work/cli.out" 2>"$work/cli.err")
    got=$?
    [ "$got" = "$code" ] || fail "kovrel-relay $arguments: exit code $got, not $code ($(cat "$work/cli.err"))"
    [ "$(head -n 1 "$work/cli.out")" = "$out" ] || fail "kovrel-relay $arguments writes: $(head -n 1 "$work/cli.out")"
    [ "$(head -n 1 "$work/cli.err")" = "$err" ] || fail "kovrel-relay $arguments says: $(head -n 1 "$work/cli.err")"
done
echo "ok: the relay's command line (${#relay_cases[@]} cases)"

# The same in English: from the desktop's locale, or from --lang whatever the locale.
# LOCALE | ARGUMENTS | exit code | standard output's first line | standard error's first line
english_cases=(
    "en_GB.UTF-8|--help|0|Kovrel, turn-based artillery for 2 to 8 players, on one PC or over the network.|"
    "en_GB.UTF-8|--bogus|2||kovrel: unknown option: --bogus"
    "C.UTF-8|--lang en --scale 0|2||kovrel: --scale: “0” is not a number from 1 to 8"
    "en_GB.UTF-8|--lang fr --bogus|2||kovrel : option inconnue : --bogus"
    "de_DE.UTF-8|--lang de|2||kovrel : --lang : « de » n'est pas une langue du jeu (fr, en)"
    "en_GB.UTF-8|--lang de|2||kovrel: --lang: “de” is not one of the game's languages (fr, en)"
)
for case in "${english_cases[@]}"; do
    IFS='|' read -r locale arguments code out err <<<"$case"
    # shellcheck disable=SC2086 # the arguments are split on purpose
    (cd "$elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY LANG="$locale" "$prefix/games/kovrel" $arguments >"$work/cli.out" 2>"$work/cli.err")
    got=$?
    [ "$got" = "$code" ] || fail "LANG=$locale kovrel $arguments: exit code $got, not $code ($(cat "$work/cli.err"))"
    [ "$(head -n 1 "$work/cli.out")" = "$out" ] || fail "LANG=$locale kovrel $arguments writes: $(head -n 1 "$work/cli.out")"
    [ "$(head -n 1 "$work/cli.err")" = "$err" ] || fail "LANG=$locale kovrel $arguments says: $(head -n 1 "$work/cli.err")"
done
echo "ok: the command line in the desktop's language or the one --lang names (${#english_cases[@]} cases)"

# ---- In a window ----

start_xvfb

# The window's title (UTF-8).
title_of() {
    LC_ALL=C.UTF-8 xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# Waits (at most 10 s) until the window's title holds TEXT.
await_title() {
    for _ in $(seq 200); do
        title_of "$window" | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    fail "the window's title never said \"$1\" (it says \"$(title_of "$window")\")"
}

# Starts PROGRAM ARGUMENTS... from the other folder and finds its window.
start_kovrel() {
    (cd "$elsewhere" && exec "$@" >"$work/kovrel.out" 2>"$work/kovrel.err") &
    kovrel_pid=$!
    window=$(timeout 10 xdotool search --sync --class '^kovrel$' | head -n 1)
    [ -n "$window" ] || fail "no window for $1"
}

# Waits for the program to end, which it must within 5 s; its exit code must be 0.
await_exit() {
    for _ in $(seq 50); do kill -0 "$kovrel_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$kovrel_pid" 2>/dev/null && fail "kovrel still runs 5 s after $1"
    wait "$kovrel_pid"
    local code=$?
    kovrel_pid=
    [ "$code" = 0 ] || fail "after $1 the exit code is $code, not 0"
}

# The program's whole run to the main menu and back, from another folder, with more ARGUMENTS....
play_to_menu() {
    local program=$1 recorded= previous= argument
    shift
    for argument in "$@"; do
        [ "$previous" = --record ] && recorded=$argument
        previous=$argument
    done
    start_kovrel "$program" --scale 1 "$@"
    await_title "Kovrel — une touche pour commencer"
    [ "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')" = 640x480 ] ||
        fail "--scale 1 does not give a 640 x 480 window"
    # F12 is the window's own: the title screen, which any key passes, is passed by the space alone
    # (the recording, when there is one, shows the keys the game read).
    xdotool key --window "$window" F12 space
    await_title "Kovrel — Menu principal : ↑ ↓ choix"
    python3 "$close_window" "$window" || fail "cannot send the close request"
    await_exit "its window was closed"
    if [ -n "$recorded" ]; then
        [ "$(grep -cE '^[0-9/]+ [kx] ' "$recorded")" = 1 ] && grep -qE '^[0-9/]+ k 32$' "$recorded" ||
            fail "the game read other keys than the space: $(grep -E '^[0-9/]+ [kx] ' "$recorded" | head -n 3)"
    fi
    # No library noise (ALSA's "cannot find card" lines on a machine without sound), and the start-up's
    # text screen kept off the terminal.
    [ -s "$work/kovrel.err" ] && fail "$program wrote on its error output: $(head -n 3 "$work/kovrel.err")"
    [ -s "$work/kovrel.out" ] && fail "$program wrote on its standard output: $(head -n 3 "$work/kovrel.out")"
    return 0
}

play_to_menu "$prefix/games/kovrel" --seed 5 --mute --record "$work/muted.kovrec"
echo "ok: the installed program, started from another folder, reaches the main menu, F12 kept from the game, silent error output, exit code 0"

# An English desktop: the installed catalogue is found, and the window's titles are English.
start_kovrel env LANG=en_US.UTF-8 "$prefix/games/kovrel" --scale 1
await_title "Kovrel — a key to start"
xdotool key --window "$window" space
await_title "Kovrel — Main menu: ↑ ↓ choose"
python3 "$close_window" "$window" || fail "cannot send the close request"
await_exit "its English window was closed"
echo "ok: on an English desktop the installed game speaks English"

# The seed and the muted start go with the recording, and its replay begins alike.
grep -qx "seed 5" "$work/muted.kovrec" || fail "--seed 5 is not the recorded game's seed"
grep -qx "sound off" "$work/muted.kovrec" || fail "--mute is not noted in the recording"
"$build/game/kovrel-replay" --play "$work/muted.kovrec" --check --dir "$prefix/share/games/kovrel" >"$work/play.out" 2>&1 ||
    fail "the muted game does not replay as recorded: $(cat "$work/play.out")"
echo "ok: --seed and --mute are the recorded game's, which replays as recorded"

# No driver where it was told to look: the text screen stays until a key, and says why on stderr too.
start_kovrel "$prefix/games/kovrel" --dir "$work/empty"
await_title "Kovrel — une touche pour commencer" # a key sent before the window is up goes nowhere
xdotool key --window "$window" space
await_title "Kovrel — Démarrage impossible : une touche pour fermer"
kill -0 "$kovrel_pid" 2>/dev/null || fail "the not-found screen did not stay"
grep -q "^Fichiers graphiques touvés nulle part ! Dommage !$" "$work/kovrel.err" || fail "standard error does not say why"
[ "$(head -n 1 "$work/kovrel.err")" = "Recherche des fichiers graphiques..." ] || fail "standard error does not show the search"
xdotool key --window "$window" Return
await_exit "a key on the not-found screen"
grep -q "Kovrel v.3.0" "$work/kovrel.out" && grep -q "^Fichiers graphiques touvés nulle part ! Dommage !$" "$work/kovrel.out" ||
    fail "the text screen the game ended on is not on standard output"
echo "ok: without the driver, the reason stays in the window until a key, the text screen goes to standard output and the reason to standard error"

# Full screen needs a window manager to grant it: the last run under one.
openbox >/dev/null 2>&1 &
wm_pid=$!
# The window asks for full screen only of a window manager that already runs: wait for it to say so.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
start_kovrel "$prefix/games/kovrel" --fullscreen
await_title "Kovrel — une touche pour commencer"
for _ in $(seq 50); do
    xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN && break
    sleep 0.1
done
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "--fullscreen: the window is not full screen"
[ "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')" = 1280x1024 ] ||
    fail "--fullscreen: the window does not cover the screen"
python3 "$close_window" "$window" || fail "cannot send the close request"
await_exit "its full-screen window was closed"
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null
echo "ok: --fullscreen covers the screen"

# ---- The Debian package ----

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 || fail "cpack: $(tail -n 5 "$work/cpack.log")"
deb=$(ls "$work"/deb/kovrel_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no package"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libasound2' <<<"$depends" || fail "the package's dependencies lack ALSA: $depends"
for library in libx11-6 libxext6 libxrender1; do
    grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "the package's dependencies lack $library: $depends"
done
! grep -q 'libsdl' <<<"$depends" || fail "the package still depends on SDL: $depends"
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(grep -v 'root privileges' "$work/lintian.log" | head)"
dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root/usr"
play_to_menu "$work/root/usr/games/kovrel"
echo "ok: the package ($depends) passes lintian; unpacked, it starts from another folder and reaches the main menu"
echo "PASS"
