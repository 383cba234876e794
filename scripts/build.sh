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

# Built with the flags a Debian package is built with (fortify, stack protector, format
# checks, RELRO, bind now, prefix maps), so that -Werror stops on any warning they bring out
# and what CI tests is what a distribution ships. Not when the caller gives flags of its
# own, nor for sanitizer, fuzz and Debug builds: fortify wants optimisation and gets in the
# sanitizers' way, and -O2 would undo Debug.
flag_args=()
if [[ -z ${CFLAGS-}${CXXFLAGS-}${CPPFLAGS-}${LDFLAGS-} ]] && command -v dpkg-buildflags >/dev/null &&
  ! [[ " ${cmake_args[*]} " =~ [[:space:]]-D(DRAVEK_SANITIZE|DRAVEK_TSAN|DRAVEK_BUILD_FUZZ)(:BOOL)?=(ON|on|1|TRUE|true|YES|yes)[[:space:]] ||
    " ${cmake_args[*]} " =~ [[:space:]]-DCMAKE_BUILD_TYPE(:STRING)?=Debug[[:space:]] ]]; then
  # From the source root, so that its -ffile-prefix-map writes source paths as ./...
  buildflag() { (cd "$root" && DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all} \
    dpkg-buildflags --get "$1"); }
  ldflags=$(buildflag LDFLAGS)
  flag_args=("-DCMAKE_CXX_FLAGS=$(buildflag CXXFLAGS) $(buildflag CPPFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags")
fi

# The benchmarks are off in a plain configure; here they are built along, as CI wants them
# to compile and bench/ runs them from such a build.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEK_WERROR=ON \
  -DDRAVEK_BUILD_BENCH=ON "${flag_args[@]}" "${cmake_args[@]}"
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
