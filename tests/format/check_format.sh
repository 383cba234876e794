#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it with the
# tree's .clang-format. Skipped (77) without clang-format. Outside a git checkout (an
# unpacked source tarball) every C++ source of the tree counts, less build trees and hidden
# folders. CLANG_FORMAT picks another binary.
set -euo pipefail
root=${1:?usage: check_format.sh SOURCE_DIR}
cd "$root"

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "SKIP: $clang_format not found (scripts/setup.sh installs it)"
  exit 77
fi
# The tree's own repository only: a tarball unpacked inside another one is not tracked there.
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$(pwd -P)" ]]; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
  mapfile -d '' files < <(find . \( -name '.?*' -o -path './build*' -o -type d -exec test -e {}/CMakeCache.txt \; \) \
    -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0' | sort -z)
fi
if ((${#files[@]} == 0)); then
  echo "no tracked C++ sources under $root" >&2
  exit 1
fi
# clang-format names each place that differs.
if ! "$clang_format" --dry-run -Werror "${files[@]}"; then
  echo "FAIL: run clang-format -i on the files above ($("$clang_format" --version))" >&2
  exit 1
fi
echo "${#files[@]} files conform ($("$clang_format" --version))"
