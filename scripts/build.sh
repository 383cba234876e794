#!/usr/bin/env bash
# Usage: scripts/build.sh [BUILD_DIR [CMAKE_ARGS...]] [-- TARGETS...]
# Installs what is missing, configures BUILD_DIR (default build/, RelWithDebInfo) with
# Ninja and builds it, benchmarks included. Later -D arguments override the defaults.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/setup.sh"

build_dir=${1:-build}
(($# > 0)) && shift
[[ $build_dir == /* ]] || build_dir=$root/$build_dir

cmake_args=()
while (($# > 0)) && [[ $1 != -- ]]; do
  cmake_args+=("$1")
  shift
done
(($# > 0)) && shift
targets=()
for target in "$@"; do targets+=(--target "$target"); done

# The benchmarks are off in a plain configure; here they are built along, as CI wants them
# to compile and bench/ runs them from such a build.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEK_WERROR=ON \
  -DDRAVEK_BUILD_BENCH=ON "${cmake_args[@]}"
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
