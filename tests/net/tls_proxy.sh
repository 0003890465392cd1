#!/usr/bin/env bash
# A TLS proxy in front of a relay, for the tests: nginx (Debian's nginx-light) on 127.0.0.1 and a free
# port, with a configuration, a folder and a certificate for 127.0.0.1 of its own (made by openssl:
# FOLDER/cert.pem is what a client checks it against). It says "proxy on 127.0.0.1:PORT" once it
# listens, and runs until it is stopped (SIGTERM), nginx with it.
# Usage: tls_proxy.sh FOLDER RELAY_ADDRESS:PORT
set -u
folder=${1:?usage: tls_proxy.sh FOLDER RELAY_ADDRESS:PORT}
relay=${2:?}
command -v nginx >/dev/null || { echo "tls_proxy.sh: no nginx (scripts/install-deps.sh test installs nginx-light)" >&2; exit 1; }
mkdir -p "$folder/temp"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$folder/key.pem" -out "$folder/cert.pem" 2>"$folder/openssl.log" ||
    { echo "tls_proxy.sh: openssl: $(cat "$folder/openssl.log")" >&2; exit 1; }

# nginx in the foreground, one process, everything it writes in the folder.
configure() {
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
        listen 127.0.0.1:$1 ssl;
        ssl_certificate $folder/cert.pem;
        ssl_certificate_key $folder/key.pem;
        location / {
            proxy_pass http://$relay;
            proxy_http_version 1.1;
            proxy_set_header Upgrade \$http_upgrade;
            proxy_set_header Connection "upgrade";
            proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
            proxy_read_timeout 1h;
        }
    }
}
CONF
}

nginx_pid=
trap '[ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null; wait; exit 0' TERM INT
# A port picked free may be taken before nginx binds it: then another.
for _ in 1 2 3; do
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    configure "$port"
    nginx -p "$folder/" -c "$folder/nginx.conf" -e "$folder/error.log" &
    nginx_pid=$!
    for _ in $(seq 100); do
        if python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), timeout=1)" 2>/dev/null; then
            echo "proxy on 127.0.0.1:$port"
            wait "$nginx_pid"
            exit 0
        fi
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill "$nginx_pid" 2>/dev/null
    wait "$nginx_pid"
    nginx_pid=
done
echo "tls_proxy.sh: nginx does not start: $(cat "$folder/error.log")" >&2
exit 1
