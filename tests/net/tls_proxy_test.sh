#!/usr/bin/env bash
# The relay behind a TLS proxy, as on the public internet: nginx (tests/net/tls_proxy.sh) in front of
# a kovrel-relay, each on 127.0.0.1 and a free port. kovrel-relay-load plays a committed recording in
# a room on the relay itself; a machine speaking wss:// to the proxy (tests/net/wss_client.py) watches
# that room through it, and opens a room of its own there. The relay, told the proxy's address, counts
# the proxied machine by the address the proxy names, and nobody else's word about it.
# Usage: tls_proxy_test.sh GAME_DIR RELAY_LOAD
set -u
game=$(cd "${1:?usage: tls_proxy_test.sh GAME_DIR RELAY_LOAD}" && pwd)
load=${2:?}
variant=tls-proxy
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../tools/xvfb_session.sh" # the scratch folder and its clean-up; no X server is started
source "$here/machines.sh"

relay_node relay --proxy 127.0.0.1
"$here/tls_proxy.sh" "$work/proxy" "${address[relay]}" >"$work/proxy.out" 2>&1 &
pid[proxy]=$!
# Its nginx ends with it only when it is stopped with SIGTERM.
trap 'kill -TERM "${pid[proxy]}" 2>/dev/null; wait "${pid[proxy]}" 2>/dev/null; stop_machines' EXIT
await_line "$work/proxy.out" "proxy on"
port=$(sed -n 's/^proxy on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/proxy.out")

"$load" --relay "${address[relay]}" --rooms 1 --watchers 0 --games 1 --seconds 120 --dir "$game" \
    "$here/../recordings/menus.kovrec" >"$work/load.out" 2>&1 &
pid[load]=$!
await_line "$work/load.out" ": live"
code=$(sed -n 's/^room \([A-Z0-9]*\): live.*/\1/p' "$work/load.out" | head -n 1)
[ -n "$code" ] || fail "no room: $(cat "$work/load.out")"

python3 "$here/wss_client.py" "$port" "$work/proxy/cert.pem" "$code" "${address[relay]##*:}" \
    >"$work/client.out" 2>&1 || fail "$(cat "$work/client.out") $(tail -n 5 "$work/proxy/error.log")"
cat "$work/client.out"
# The relay counts each room against the machine the proxy names, and against the peer for anyone else.
proxied=$(sed -n 's/^through the proxy: //p' "$work/client.out")
straight=$(sed -n 's/^straight: //p' "$work/client.out")
grep -q "room $proxied opened by 127.0.0.2$" "$work/relay.out" || fail "the proxied room's machine: $(grep "room $proxied" "$work/relay.out")"
grep -q "room $straight opened by 127.0.0.3$" "$work/relay.out" || fail "the straight room's machine: $(grep "room $straight" "$work/relay.out")"
kill "${pid[load]}" && wait "${pid[load]}" 2>/dev/null
unset "pid[load]"
echo "ok: the relay behind a TLS proxy"
