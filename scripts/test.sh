#!/bin/sh
# Builds everything with warnings as errors and runs the tests.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
dir=build
flags="-DARTPACK_WERROR=ON"
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags="$flags -DARTPACK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"
fi
cmake -S . -B "$dir" $flags >/dev/null
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
# The pack as a web page, built from the same tree and compared with these programs in a browser.
if [ "${1:-}" != "--sanitize" ]; then
  ./scripts/web.sh --test --native="$dir"
fi
