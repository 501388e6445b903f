#!/bin/sh
# Real DOS programs at real speed, headless, on our machine and in DOSBox at the same time: the
# processor time each takes over the same stretch of wall-clock time, and the ratio (ours over
# DOSBox's; below 1 means we take less).
#   bench/beside_dosbox.sh [BUILD_DIR] [PROGRAM...]
# PROGRAM is a path to a .COM or .EXE (default: TCINTRO/TCINTRO.EXE and MINFIRE/MINFIRE.COM in the
# folder $DOS_PROGRAMS names, which must then be set). SECONDS_EACH sets the stretch (default 20).
# DOSBox runs twice beside us: with its own default speed (cycles=auto, which gives a real-mode
# program 3,000 cycles a millisecond) and at the instruction rate our machine gives
# (--cycles, 25,000 a millisecond), with no video driver and no sound device.
# SOUND=1 compares the sound cards instead: the programs default to the sound benchmark's own
# (a 44.1 kHz 16-bit stereo stream on the Sound Blaster 16 and a 32-voice song on the GUS, built
# in BUILD_DIR/bench/sound), DOSBox is given the same cards at the same ports, interrupts and DMA
# channels, and both make their whole mix: ours into a WAV file, DOSBox's into its mixer, whose
# output the missing sound device throws away.
# MAX=1 runs each program to its end flat out instead: ours at --speed=max, DOSBox with its
# dynamic core at cycles=max, side by side, and gives the wall-clock time of each (DOSBox's own
# start, measured once on its own, taken off) and the ratio (ours over DOSBox's: below 1 means we
# take less). The programs default to the benchmark's loops in real and in 32-bit
# protected mode (LOOP.COM, 400 million instructions, and PMLOOP.COM, 300 million, built in
# BUILD_DIR/bench/guest).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
programs=${DOS_PROGRAMS:-}
sound=${SOUND:-0}
max=${MAX:-0}
if [ "$max" = 1 ]; then
  [ $# -gt 0 ] || set -- "$build/bench/guest/LOOP.COM" "$build/bench/guest/PMLOOP.COM"
elif [ "$sound" = 1 ]; then
  [ $# -gt 0 ] || set -- "$build/bench/sound/SBSTREAM.COM" "$build/bench/sound/GUSSONG.COM"
else
  if [ $# -eq 0 ]; then
    [ -n "$programs" ] || { echo "beside_dosbox.sh: name the programs, or their folder in DOS_PROGRAMS" >&2; exit 2; }
    set -- "$programs/TCINTRO/TCINTRO.EXE" "$programs/MINFIRE/MINFIRE.COM"
  fi
fi
seconds=${SECONDS_EACH:-20}
rate=25000
command -v dosbox >/dev/null || { echo "beside_dosbox.sh: dosbox is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
[ -x "$build/bin/command" ] || { echo "beside_dosbox.sh: no $build/bin/command; build first" >&2; exit 1; }
build=$(cd "$build" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Processor seconds (user + system) of a command and everything it waited for, into FILE.
timed() {
  file=$1
  shift
  sh -c '"$@" >/dev/null 2>&1 || true; times' timed "$@" | tail -n 1 |
    sed 's/m/ /g; s/s//g' | awk '{ printf "%.2f\n", $1 * 60 + $2 + $3 * 60 + $4 }' >"$file"
}

dosbox_run() {
  conf=$1 dir=$2 name=$3
  timed "$out/${conf%.conf}" env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s TERM "$seconds" \
    dosbox -conf "$out/$conf" -c "mount c \"$dir\"" -c "c:" -c "$name"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

if [ "$max" = 1 ]; then
  # Wall-clock seconds of a command, into FILE.
  walled() {
    file=$1
    shift
    begin=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    awk -v a="$begin" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f\n", b - a }' >"$file"
  }
  printf '[cpu]\ncore=dynamic\ncycles=max\n' >"$out/max.conf"
  dosbox_max() {
    env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s TERM 600 dosbox -conf "$out/max.conf" "$@" -c exit
  }
  walled "$out/start" dosbox_max
  start=$(cat "$out/start")
  printf '%-14s %9s %11s %7s\n' program "ours (s)" "DOSBox (s)" ratio
  for program in "$@"; do
    [ -f "$program" ] || { echo "beside_dosbox.sh: no $program" >&2; exit 1; }
    dir=$(cd "$(dirname "$program")" && pwd)
    name=$(basename "$program")
    walled "$out/ours" "$build/bin/command" --video=none --audio=none --speed=max --stop=3600s --dir="$dir" \
      /c "$name" &
    walled "$out/dosbox" dosbox_max -c "mount c \"$dir\"" -c "c:" -c "$name" &
    wait
    ours=$(cat "$out/ours")
    dosbox=$(awk -v a="$(cat "$out/dosbox")" -v b="$start" 'BEGIN { printf "%.2f", a - b }')
    printf '%-14s %9s %11s %7s\n' "$name" "$ours" "$dosbox" "$(ratio "$ours" "$dosbox")"
  done
  echo "(flat out to the end, wall-clock time; DOSBox's start of $start s taken off)"
  exit 0
fi

printf '[cpu]\ncore=auto\ncycles=auto\n' >"$out/auto.conf"
printf '[cpu]\ncore=auto\ncycles=fixed %s\n' "$rate" >"$out/fixed.conf"
audio=--audio=none
if [ "$sound" = 1 ]; then
  # Our machine's cards as they are by default: the SB16 with its OPL3, and the GUS.
  for conf in auto fixed; do
    printf '[mixer]\nnosound=false\nrate=44100\n[sblaster]\nsbtype=sb16\nsbbase=220\nirq=7\ndma=1\nhdma=5\noplmode=opl3\n[gus]\ngus=true\ngusbase=240\ngusirq=5\ngusdma=3\n' >>"$out/$conf.conf"
  done
  audio=--audio=$out/ours.wav
fi

printf '%-14s %9s %14s %7s %15s %7s\n' program "ours (s)" "DOSBox auto" ratio "DOSBox $rate" ratio
for program in "$@"; do
  [ -f "$program" ] || { echo "beside_dosbox.sh: no $program" >&2; exit 1; }
  dir=$(cd "$(dirname "$program")" && pwd)
  name=$(basename "$program")
  # The three side by side, so that each sees the same machine at the same time.
  timed "$out/ours" "$build/bin/command" --video=none "$audio" --speed=real --cycles=$rate \
    --stop="${seconds}s" --dir="$dir" /c "$name" &
  dosbox_run auto.conf "$dir" "$name" &
  dosbox_run fixed.conf "$dir" "$name" &
  wait
  ours=$(cat "$out/ours") auto=$(cat "$out/auto") fixed=$(cat "$out/fixed")
  printf '%-14s %9s %14s %7s %15s %7s\n' "$name" "$ours" "$auto" "$(ratio "$ours" "$auto")" \
    "$fixed" "$(ratio "$ours" "$fixed")"
done
echo "($seconds s of wall-clock time each, at real speed, headless)"
