#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need, where they are missing.
set -eu
packages="build-essential cmake pkg-config clang libclang-rt-14-dev zlib1g-dev libpng-dev libsdl2-dev
libxmp-dev libcli11-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev console-data
nasm dosbox xvfb xauth tmux tecnoballz-data libncurses-dev libadplug-dev libunicorn-dev libx86emu-dev"
# --record: films through FFmpeg's libraries; the tests read the films back with ffprobe.
packages="$packages libavformat-dev libavcodec-dev libswscale-dev libswresample-dev ffmpeg"
# scripts/web.sh: the browser build, the unpacking of the source package it builds libxmp from,
# and the browser its test drives.
packages="$packages emscripten node-acorn dpkg-dev chromium"
# scripts/release.sh: the archives, and the names of the libraries the programs load.
packages="$packages zip unzip binutils"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $missing
