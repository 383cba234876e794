#!/usr/bin/env bash
# Fuzzes drawing loading for about a minute. Usage: tests/fuzz/run.sh [BUILD_DIR]
# BUILD_DIR is a build configured with CC=clang CXX=clang++ -DDRAVEK_BUILD_FUZZ=ON
# (default: $DRAVEK_FUZZ_BUILD_DIR, else build-fuzz at the top of the tree). Exits non-zero
# when the fuzzer finds a crash, a leak or an input that runs away with memory.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-${DRAVEK_FUZZ_BUILD_DIR:-$root/build-fuzz}}
if [[ ! -d $build && -d $root/$build ]]; then
  build=$root/$build
fi
if [[ ! -f $build/CMakeCache.txt ]]; then
  echo "run.sh: $build is not a configured build directory" >&2
  exit 2
fi
build=$(cd "$build" && pwd)
cmake --build "$build" --target fuzz_load_drawing dravek-cli

fuzzer=$build/tests/fuzz/fuzz_load_drawing
cli=$build/cli/dravek-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/seeds"
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

# Seeds: the new drawing, the committed samples, and what a resave of each gives.
"$cli" new "$work/seeds/new.dvk"
for f in "$here"/corpus/*.dvk; do
  cp "$f" "$work/seeds/"
  "$cli" resave "$f" "$work/seeds/resaved-$(basename "$f")"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
"$fuzzer" -max_total_time="${DRAVEK_FUZZ_SECONDS:-60}" -rss_limit_mb=2048 -max_len=65536 \
  -timeout=30 -dict="$here/dvk.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$work/corpus" "$work/seeds"
