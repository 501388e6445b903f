#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need, where they are missing,
# and makes the source package of the processor library reachable for `apt-get source`.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
packages="build-essential cmake pkg-config clang libclang-rt-14-dev zlib1g-dev libpng-dev libsdl2-dev
libxmp-dev libcli11-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev console-data
nasm dosbox xvfb xauth tmux tecnoballz-data libncurses-dev libadplug-dev dpkg-dev libx86emu-dev"
# --record: films through FFmpeg's libraries; the tests read the films back with ffprobe.
packages="$packages libavformat-dev libavcodec-dev libswscale-dev libswresample-dev ffmpeg"
# scripts/web.sh: the browser build and the browser its test drives.
packages="$packages emscripten node-acorn chromium"
# scripts/release.sh: the archives, and the names of the libraries the programs load.
packages="$packages zip unzip binutils"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $sudo apt-get update -q
  # shellcheck disable=SC2086
  $sudo apt-get install -y -q --no-install-recommends $missing
fi

# The processor library is built from Debian's source package of the version cmake/unicorn.cmake
# names, from the release that carries it (the build fetches it with `apt-get source` and keeps
# it in a cache folder). Only a deb-src entry is added: no binary package comes from there.
unicorn_setting() { sed -n "s/^set(ARTPACK_UNICORN_$1 \(.*\))$/\1/p" "$root/cmake/unicorn.cmake"; }
unicorn_version=$(unicorn_setting DEBIAN_VERSION)
unicorn_suite=$(unicorn_setting DEBIAN_SUITE)
if ! apt-cache showsrc unicorn-engine 2>/dev/null | grep -qx "Version: $unicorn_version"; then
  echo "Adding the deb-src entry of Debian $unicorn_suite for unicorn-engine $unicorn_version"
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$unicorn_suite" | $sudo tee /etc/apt/sources.list.d/artpack-unicorn-src.sources >/dev/null
  $sudo apt-get update -q
fi
