#!/usr/bin/env bash
# Usage: scripts/test.sh [CTEST_ARGS...]
# Installs what is missing, builds everything into build/ (or $DRAVEK_BUILD_DIR) and
# runs all tests.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${DRAVEK_BUILD_DIR:-build}
[[ $build_dir == /* ]] || build_dir=$root/$build_dir

"$root/scripts/build.sh" "$build_dir"
# Each test sets this itself; the fallback covers tests run some other way.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "$@"
