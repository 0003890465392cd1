#!/usr/bin/env bash
# The relay behind a TLS proxy, as on the public internet: nginx (its own configuration and folder,
# with a certificate the test makes for 127.0.0.1) in front of a kovrel-relay, each on 127.0.0.1 and a
# free port. kovrel-relay-load plays a committed recording in a room on the relay itself; a machine
# speaking wss:// to the proxy (tests/net/wss_client.py) watches that room through it, and opens a
# room of its own there.
# Usage: tls_proxy_test.sh GAME_DIR RELAY_LOAD
set -u
game=$(cd "${1:?usage: tls_proxy_test.sh GAME_DIR RELAY_LOAD}" && pwd)
load=${2:?}
variant=tls-proxy
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../tools/xvfb_session.sh" # the scratch folder and its clean-up; no X server is started
source "$here/machines.sh"

command -v nginx >/dev/null || fail "no nginx (scripts/install-deps.sh test installs nginx-light)"

# A certificate of the test's own, for the address the client checks.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>"$work/openssl.log" || fail "openssl: $(cat "$work/openssl.log")"

relay_node relay

# nginx in the foreground, one process, everything it writes in its own folder.
proxy() {
    local port=$1 folder=$work/nginx
    mkdir -p "$folder/temp"
    cat >"$folder/nginx.conf" <<CONF
daemon off;
master_process off;
pid $folder/nginx.pid;
error_log $folder/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $folder/temp/body;
    proxy_temp_path $folder/temp/proxy;
    fastcgi_temp_path $folder/temp/fastcgi;
    uwsgi_temp_path $folder/temp/uwsgi;
    scgi_temp_path $folder/temp/scgi;
    server {
        listen 127.0.0.1:$port ssl;
        ssl_certificate $work/cert.pem;
        ssl_certificate_key $work/key.pem;
        location / {
            proxy_pass http://${address[relay]};
            proxy_http_version 1.1;
            proxy_set_header Upgrade \$http_upgrade;
            proxy_set_header Connection "upgrade";
            proxy_read_timeout 1h;
        }
    }
}
CONF
    nginx -p "$folder/" -c "$folder/nginx.conf" -e "$folder/error.log" &
    pid[nginx]=$!
}

# A port picked free may be taken before nginx binds it: then another.
for _ in 1 2 3; do
    port=$(free_port)
    proxy "$port"
    for _ in $(seq 100); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), timeout=1)" 2>/dev/null && break
        kill -0 "${pid[nginx]}" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "${pid[nginx]}" 2>/dev/null && break
    unset "pid[nginx]"
done
[ -n "${pid[nginx]:-}" ] || fail "nginx does not start: $(cat "$work/nginx/error.log")"

"$load" --relay "${address[relay]}" --rooms 1 --watchers 0 --games 1 --seconds 120 --dir "$game" \
    "$here/../recordings/menus.kovrec" >"$work/load.out" 2>&1 &
pid[load]=$!
await_line "$work/load.out" ": live"
code=$(sed -n 's/^room \([A-Z0-9]*\): live.*/\1/p' "$work/load.out" | head -n 1)
[ -n "$code" ] || fail "no room: $(cat "$work/load.out")"

python3 "$here/wss_client.py" "$port" "$work/cert.pem" "$code" >"$work/client.out" 2>&1 ||
    fail "$(cat "$work/client.out") $(tail -n 5 "$work/nginx/error.log")"
cat "$work/client.out"
kill "${pid[load]}" && wait "${pid[load]}" 2>/dev/null
unset "pid[load]"
echo "ok: the relay behind a TLS proxy"
