#!/usr/bin/env bash
# Rewrites tests/reference/hashes.txt from what the tool gives now. Only for a change that
# is meant to alter output; review the cases it changes (run the test first to list them).
# Usage: tests/reference/update.sh [BUILD_DIR]   (default build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-build}
[[ $build == /* ]] || build=$root/$build
cmake --build "$build" --target dravek-cli reference_generate_drawing
exec bash "$root/tests/reference/check_reference.sh" --update "$build/cli/dravek-cli" \
  "$build/tests/reference_generate_drawing" "$root"
