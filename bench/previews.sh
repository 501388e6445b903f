#!/bin/sh
# Previews of ANSI files, one process per file as a gallery script makes them, timed against
# the usual converter (Debian's ansilove) where it is installed, round by round in the same run
# so that both see the same machine.
#   bench/previews.sh [BUILD_DIR] [FILE.ANS...]    default: build, the demo and example packs' files
# Prints milliseconds a file for each, over ROUNDS rounds (default 20). EARLIER=BUILD_DIR times
# another build's previews in the same rounds, to compare a change with what was there before.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- demo/content/*.ANS examples/*/*/*.ANS
rounds=${ROUNDS:-20}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/files"
i=0
for f in "$@"; do
  i=$((i + 1))
  cp "$f" "$out/files/F$i.ANS"
done

now() { date +%s%N; }
# Nanoseconds for `$@ FILE` over every file once.
one_round() {
  start=$(now)
  for f in "$out"/files/*.ANS; do "$@" "$f" >/dev/null 2>&1 || true; done
  echo $(($(now) - start))
}

preview() { "$build/bin/command" --video=none --dir="$out/files" --screenshot="$out/shot.png" /c type "${1##*/}"; }
startup() { "$build/bin/loader" --video=none --stop=0frames; }
converter() { ansilove -o "$out/converted.png" "$1"; }
earlier=${EARLIER:-}
earlier_preview() { "$earlier/bin/command" --video=none --dir="$out/files" --screenshot="$out/earlier.png" /c type "${1##*/}"; }
have_converter=false
command -v ansilove >/dev/null 2>&1 && have_converter=true

t_preview=0 t_startup=0 t_converter=0 t_earlier=0
r=0
while [ $r -lt "$rounds" ]; do
  t_startup=$((t_startup + $(one_round startup)))
  t_preview=$((t_preview + $(one_round preview)))
  $have_converter && t_converter=$((t_converter + $(one_round converter)))
  [ -n "$earlier" ] && t_earlier=$((t_earlier + $(one_round earlier_preview)))
  r=$((r + 1))
done
runs=$((rounds * i))
ms() { echo "scale=2; $1 / 1000000 / $runs" | bc; }

echo "files: $i, rounds: $rounds"
echo "headless start-up (loader --stop=0frames): $(ms $t_startup) ms"
echo "preview (command --screenshot):            $(ms $t_preview) ms a file"
[ -n "$earlier" ] && echo "preview of the earlier build:              $(ms $t_earlier) ms a file"
if $have_converter; then
  echo "ansilove:                                  $(ms $t_converter) ms a file"
  echo "ratio:                                     $(echo "scale=2; $t_converter / $t_preview" | bc)"
else
  echo "ansilove is not installed (apt-get install ansilove): no comparison"
fi
