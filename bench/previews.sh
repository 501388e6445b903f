#!/bin/sh
# Previews of ANSI files, one process per file as a gallery script makes them, timed against
# the usual converter (Debian's ansilove) where it is installed.
#   bench/previews.sh [BUILD_DIR] [FILE.ANS...]    default: build, the demo pack's files
# Prints milliseconds a file for each, over ROUNDS rounds (default 20), both in the same run.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- demo/content/*.ANS
rounds=${ROUNDS:-20}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for f in "$@"; do cp "$f" "$out/"; done

# Milliseconds a file for `$@ FILE` over every file, ROUNDS times.
time_per_file() {
  count=0
  start=$(date +%s%N)
  i=0
  while [ $i -lt "$rounds" ]; do
    for f in "$out"/*.ANS "$out"/*.ans; do
      [ -e "$f" ] || continue
      "$@" "$f" >/dev/null 2>&1 || true
      count=$((count + 1))
    done
    i=$((i + 1))
  done
  end=$(date +%s%N)
  echo "scale=2; ($end - $start) / 1000000 / $count" | bc
}

preview() { "$build/bin/command" --video=none --dir="$out" --screenshot="$out/shot.png" /c type "$(basename "$1")"; }
startup() { "$build/bin/loader" --video=none --stop=0frames; }

echo "files: $(ls "$out" | wc -l), rounds: $rounds"
echo "headless start-up (loader --stop=0frames): $(time_per_file startup) ms"
echo "preview (command --screenshot):      $(time_per_file preview) ms a file"
if command -v ansilove >/dev/null 2>&1; then
  converter() { ansilove -o "$out/converted.png" "$1"; }
  echo "ansilove:                            $(time_per_file converter) ms a file"
else
  echo "ansilove is not installed (apt-get install ansilove): no comparison"
fi
