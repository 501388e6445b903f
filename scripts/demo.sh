#!/bin/sh
# Builds the programs and the demo pack, then runs the pack menu in it: in a window where there is
# a display, else in this terminal. Extra arguments go to the program (e.g. --video=terminal).
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build >/dev/null
# The programs and the pack only: the tests and benchmarks are for scripts/test.sh.
programs=$(sed -n 's/^ARTPACK_PROGRAM(\([a-z]*\),.*/\1/p' frontends/program_list.h)
# shellcheck disable=SC2086  # one target per program
cmake --build build -j "$(nproc)" --target $programs demo
if [ -x build/bin/packmenu ] && [ -f build/demo/.ready ]; then
  exec build/bin/packmenu --dir=build/demo "$@"
fi
exec build/bin/loader "$@"
