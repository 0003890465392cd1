#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that are missing. Usage: install-deps.sh play|web|test
set -euo pipefail

# gettext: msgfmt compiles the catalogues of po/ (and the tests extract the texts with xgettext).
# libx11-dev, libxext-dev, libxrender-dev: the window (Xlib, shared-memory images, the server's scaling).
# libasound2-dev: the speaker's sound on ALSA.
packages=(cmake g++ make pkg-config libx11-dev libxext-dev libxrender-dev libasound2-dev libpng-dev libgif-dev libboost-dev
          gettext)
if [ "${1:-play}" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb xdotool imagemagick python3 libx11-6 x11-utils x11-xkb-utils
               desktop-file-utils appstream lintian dpkg-dev file man-db openbox)
    packages+=(ninja-build ccache) # the test command's builds (scripts/build.sh), through a compiler cache
    packages+=(redis-server) # the relay's shared rooms: its tests start their own servers
    packages+=(nginx-light openssl) # the relay behind a TLS proxy: its test makes its own certificate
    packages+=(clang clang-format clang-tidy)
    packages+=(clang-14 libclang-rt-14-dev) # the fuzzers (libFuzzer)
fi
# The web page: emscripten builds it, node serves it; the tests drive chromium with npm's tools. A
# node or npm that is already there, from wherever, will do.
if [ "${1:-play}" = web ] || [ "${1:-play}" = test ]; then
    packages+=(emscripten)
    command -v node >/dev/null || packages+=(nodejs)
fi
if [ "${1:-play}" = test ]; then
    packages+=(chromium)
    command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
