#!/bin/sh
# Recording speed: the intro filmed headless at --speed=max in each format.
#   bench/films.sh [BUILD_DIR] [SECONDS]    default: build, 60 seconds of the intro
# Prints the wall time, frames a second and the file's size for FILE.mkv and FILE.mp4.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
frames=$(echo "$seconds * 125875 / 1796" | bc)
echo "the intro, ${seconds} s of virtual time ($frames frames at 70.086 Hz), $(nproc) processors"
for format in mkv mp4; do
  start=$(date +%s%N)
  "$build/bin/loader" --video=none --stop="${seconds}s" --record="$out/intro.$format" 2>/dev/null
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  size=$(($(stat -c %s "$out/intro.$format") / 1048576))
  echo "$format: $(echo "scale=1; $ms / 1000" | bc) s, $(echo "scale=0; $frames * 1000 / $ms" | bc) frames a second, $size MB"
done
