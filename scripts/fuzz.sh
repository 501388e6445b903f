#!/bin/sh
# Builds the libFuzzer targets with clang and the sanitizers (in build-fuzz/) and runs each one on
# its seeds for a while; a crash, a leak, a hang or a sanitizer report fails, and the input that
# caused it is kept in build-fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS]     each target runs that long (default 60)
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
seconds="${1:-60}"
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DARTPACK_FUZZ=ON -DARTPACK_SANITIZE=ON -DARTPACK_WERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target console_fuzz scroll_text_fuzz modkit_fuzz guest_fuzz
mkdir -p "$dir/artifacts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# fuzz TARGET SEEDS [DICTIONARY]: the seeds are copied, so the fuzzer's finds stay out of the tree.
fuzz() {
  mkdir -p "$work/$1"
  cp "$2"/* "$work/$1/"
  echo "== $1: ${seconds}s from $(ls "$work/$1" | wc -l) seeds"
  "$dir/bin/$1" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$1-" ${3:+-dict="$3"} "$work/$1"
}

fuzz console_fuzz demo/content
fuzz scroll_text_fuzz loader/content loader/fuzz/scroll_text.dict
fuzz modkit_fuzz "$dir/platform/modkit/fuzz/corpus" platform/modkit/fuzz/mod.dict
# Random bytes as a DOS program, seeded with the guest tests' programs.
export LSAN_OPTIONS="suppressions=$PWD/tests/guest/processor_library.supp"
fuzz guest_fuzz "$dir/tests/guest/programs"
