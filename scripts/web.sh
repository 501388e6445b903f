#!/bin/sh
# Builds the pack as a static web site in build-web/site/: index.html, the script, the
# WebAssembly module and the pack's files, for any web server.
#   scripts/web.sh [CONTENT]          CONTENT: a content folder, as -DARTPACK_CONTENT takes it
#   scripts/web.sh [CONTENT] --test   then opens the site in headless Chromium and compares it
#                                     with the native programs' screenshots
#   scripts/web.sh --measure          the test, then the page's load time and processor use
#   scripts/web.sh [CONTENT] --serve [PORT]
#                                     then serves the site on 127.0.0.1 (PORT, default 8000 or
#                                     a free one) and prints its address; Ctrl+C stops it
#   --native=DIR                      use the native build in DIR (scripts/test.sh passes its
#                                     own) instead of making one in build-web/native
# Everything comes from Debian: Emscripten, and the libraries the page needs built from their
# Debian source packages (libxmp), so nothing is fetched by the compiler (no ports, no SDKs).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

content=""
run_tests=no
native=""
measure=""
serve=no
port=""
for arg in "$@"; do
  if [ "$serve" = yes ] && [ -z "$port" ]; then
    case "$arg" in
      *[!0-9]* | "") ;;
      *) port=$arg; continue ;;
    esac
  fi
  case "$arg" in
    --serve) serve=yes ;;
    --serve=*) serve=yes; port=${arg#--serve=} ;;
    --test) run_tests=yes ;;
    --measure) run_tests=yes; measure=--measure ;;
    --native=*) native=$(cd "${arg#--native=}" && pwd) ;;
    -*) echo "web.sh: unknown option $arg" >&2; exit 2 ;;
    *) content=$(cd "$arg" && pwd) ;;
  esac
done

./scripts/setup.sh
# Only a machine where the packages could not be installed lacks these; say so and skip the
# test rather than fail on a missing tool.
for tool in emcc chromium node; do
  if ! command -v "$tool" >/dev/null; then
    echo "web.sh: $tool is not installed (scripts/setup.sh installs it); the web site is not built or tested" >&2
    [ "$run_tests" = yes ] && exit 0
    exit 1
  fi
done

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
out=build-web
mkdir -p "$out"

# Debian's Emscripten runs its JavaScript optimizer under Debian's Node.js, which finds the
# parser it needs (node-acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
# Node.js 18 and later have a fetch() that this Emscripten's generated loader mistakes for a
# browser's; the configure checks that run compiled programs under Node need the old path.
export NODE_OPTIONS=--no-experimental-fetch

# The source package of the library whose -dev package (the second name) is installed, from this
# release (another release's deb-src entry, as the processor library's, does not carry it).
reach_source() {
  if ! apt-cache showsrc "$1" 2>/dev/null | grep -qx "Version: $(dpkg-query -W -f='${source:Version}' "$2")"; then
    . /etc/os-release
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$VERSION_CODENAME" | $sudo tee /etc/apt/sources.list.d/artpack-deb-src.sources >/dev/null
    $sudo apt-get update -q
  fi
}

# libxmp for the browser, from the source package of the libxmp Debian ships.
xmp_prefix=$root/$out/libxmp
if [ ! -f "$xmp_prefix/lib/libxmp.a" ]; then
  reach_source libxmp libxmp-dev
  rm -rf "$out/libxmp-src"
  mkdir -p "$out/libxmp-src"
  (cd "$out/libxmp-src" && apt-get source -q "libxmp=$(dpkg-query -W -f='${Version}' libxmp-dev)" >/dev/null 2>&1 ||
     apt-get source -q libxmp)
  src=$(find "$out/libxmp-src" -mindepth 1 -maxdepth 1 -type d -name 'libxmp-*' | head -n 1)
  # The module loaders only: a pack's music is a plain MOD, and the unpackers would only add size.
  (cd "$src" &&
     emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$xmp_prefix" --disable-shared \
       --enable-static --disable-depackers --disable-prowizard >configure.log 2>&1 &&
     emmake make -j 8 >make.log 2>&1 && make install >install.log 2>&1) ||
    { echo "web.sh: building libxmp for the browser failed; see $src/*.log" >&2; exit 1; }
fi

# libx86emu for the browser, from the source package of the libx86emu Debian ships: the
# processor core that interprets, where Unicorn would need to generate code at run time. Its
# Makefile makes a shared library only; the page takes its objects as a static one.
x86emu_prefix=$root/$out/libx86emu
if [ ! -f "$x86emu_prefix/lib/libx86emu.a" ]; then
  reach_source libx86emu libx86emu-dev
  rm -rf "$out/libx86emu-src"
  mkdir -p "$out/libx86emu-src"
  (cd "$out/libx86emu-src" &&
     apt-get source -q "libx86emu=$(dpkg-query -W -f='${Version}' libx86emu-dev 2>/dev/null)" >/dev/null 2>&1 ||
     apt-get source -q libx86emu >/dev/null 2>&1)
  src=$(find "$out/libx86emu-src" -mindepth 1 -maxdepth 1 -type d -name 'libx86emu-*' | head -n 1)
  [ -n "$src" ] || { echo "web.sh: the libx86emu source package could not be fetched" >&2; exit 1; }
  (cd "$src" &&
     for f in *.c; do
       emcc -O2 -fvisibility=hidden -include "$root/frontends/web/x86emu_no_ports.h" -c "$f" -o "${f%.c}.o" || exit 1
     done >build.log 2>&1 &&
     mkdir -p "$x86emu_prefix/lib" "$x86emu_prefix/include" &&
     emar rcs "$x86emu_prefix/lib/libx86emu.a" ./*.o && cp include/x86emu.h "$x86emu_prefix/include/") ||
    { echo "web.sh: building libx86emu for the browser failed; see $src/build.log" >&2; exit 1; }
fi

# A native build of the same tree: its converters make the built-in content and it lays out the
# pack the site carries.
# Always named, so that a build without a content folder does not keep the last one's.
content_flag="-DARTPACK_CONTENT=$content"
if [ -z "$native" ]; then
  native=$root/$out/native
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release $content_flag >/dev/null
fi
cmake --build "$native" -j 8 --target demo

PKG_CONFIG_LIBDIR="$xmp_prefix/lib/pkgconfig" cmake -S . -B "$out/wasm" -DARTPACK_SITE_DIR="$root/$out/site" \
  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  -DCMAKE_BUILD_TYPE=Release -DARTPACK_HOST_BUILD="$native" -DX86EMU_ROOT="$x86emu_prefix" $content_flag >/dev/null
cmake --build "$out/wasm" -j 8 --target site
echo "web.sh: the site is in $out/site ($(du -sb "$out/site" | cut -f1) bytes)"

if [ "$run_tests" = yes ]; then
  # The interpreter core as the page runs it, under Node.js: its loops' results, and its speed.
  cmake --build "$out/wasm" -j 8 --target engine_check >/dev/null
  node "$out/wasm/bin/engine_check.js" 2000000 ||
    { echo "web.sh: the interpreter core gives wrong results as WebAssembly" >&2; exit 1; }
  # One of the tests' own DOS programs, served as one more file of the pack: the page's
  # processor runs it from the VGA list as the native build does.
  guest=""
  [ -f "$native/tests/guest/programs/PLASMA.EXE" ] && guest="--guest=$native/tests/guest/programs/PLASMA.EXE"
  node frontends/web/tests/site_test.mjs "$out/site" "$native/bin" "$native/demo" $measure $guest
fi
if [ "$serve" = yes ]; then
  exec node frontends/web/serve.mjs "$out/site" ${port:+"$port"}
fi
