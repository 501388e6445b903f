#!/bin/sh
# Builds the programs and the demo pack, then runs the pack menu in it: in a window where there is
# a display, else in this terminal. Extra arguments go to the program (e.g. --video=terminal).
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/bin/packmenu ] && [ -f build/demo/.ready ]; then
  exec build/bin/packmenu --dir=build/demo "$@"
fi
exec build/bin/loader "$@"
