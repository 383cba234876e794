#!/usr/bin/env bash
# Usage: scripts/build.sh [BUILD_DIR [CMAKE_ARGS...]] [-- TARGETS...]
# Installs what is missing, configures BUILD_DIR (default build/, RelWithDebInfo) with
# Ninja and builds it. Later -D arguments override the defaults.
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

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEK_WERROR=ON \
  "${cmake_args[@]}"
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
