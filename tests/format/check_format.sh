#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it with the
# tree's .clang-format. Skipped (77) without clang-format or outside a git checkout, where
# the tracked files cannot be listed. CLANG_FORMAT picks another binary.
set -euo pipefail
root=${1:?usage: check_format.sh SOURCE_DIR}
cd "$root"

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "SKIP: $clang_format not found (scripts/setup.sh installs it)"
  exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: $root is not a git checkout"
  exit 77
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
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
