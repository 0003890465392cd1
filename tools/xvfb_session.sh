# Sourced by the scripts that run kovrel in a real window: a scratch folder, a private X server on the
# first free display number with the software renderer, and the clean-up of both when the script ends.
# The sourcing script defines fail() before it calls start_xvfb.

work=$(mktemp -d)
xvfb_pid=
kovrel_pid=

cleanup() {
    [ -n "$kovrel_pid" ] && kill "$kovrel_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
    export DISPLAY=":$(head -n 1 "$work/display")"
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
    # The games the window records by itself go to the scratch folder, not the user's data folder, and
    # the settings kept between launches come from there and go there.
    export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
}
