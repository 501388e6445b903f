#!/bin/sh
# Writes a static HTML gallery of a folder's ANSI files into OUT (default: DIR-gallery): for each
# file a thumbnail of its first screen, the whole file as the DOS console draws it and its SAUCE
# record, in one index.html that sorts by name, author, group and date and opens offline.
#   scripts/gallery.sh DIR [OUT]
# Each file is drawn by the interpreter (`command /c type`), one headless process a file.
# ARTPACK_BUILD=DIR takes the programs from that build (default: build, made when missing).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -d "$1" ]; then
  echo "usage: scripts/gallery.sh DIR [OUT]   (DIR: a folder of ANSI files)" >&2
  exit 2
fi
dir=$(cd "$1" && pwd)
out=${2:-${dir%/}-gallery}
build=${ARTPACK_BUILD:-$root/build}
if [ ! -x "$build/bin/command" ] || [ ! -x "$build/bin/gallery" ]; then
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target command gallery
fi
mkdir -p "$out"
case "$(cd "$out" && pwd)/" in
  "$dir"/*) echo "gallery.sh: OUT must not be inside DIR" >&2; exit 2 ;;
esac
exec "$build/bin/gallery" "$build/bin/command" "$dir" "$out"
