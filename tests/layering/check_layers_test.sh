#!/usr/bin/env bash
# Usage: check_layers_test.sh COMPILER 'LAYER:USES...'...
# Runs check_layers.sh with the project's layers over a small scratch tree whose sources
# break them in each way an include can be written, and fails unless it reports exactly
# those includes; then over the same tree put right, which must pass, and over one with an
# include that does not resolve, which must fail rather than be skipped.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cxx=${1:?usage: check_layers_test.sh COMPILER 'LAYER:USES...'...}
shift
entries=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
sys=$work/sys # a system include folder outside the tree, with a Qt Widgets header in it
mkdir -p "$tree/build/gen" "$tree/tests/support" "$sys/QtWidgets"
# GCC takes two files of the same bytes and time for one under #pragma once: each header
# says its own name.
header() { printf '#pragma once\n// %s\n' "${1##*/}" >"$1"; }
header "$sys/QtWidgets/QWidget"
header "$tree/tests/support/Fixture.h"
header "$tree/build/gen/moc_View.h"

# Every layer gets a header and a source that include nothing wrong.
for entry in "${entries[@]}"; do
  layer=${entry%%:*}
  mkdir -p "$tree/$layer"
  header "$tree/$layer/$layer.h"
  echo "#include \"$layer.h\"" >"$tree/$layer/$layer.cpp"
done

put() { # put FILE LINES...: writes the lines into the tree's FILE, after its name
  local file=$tree/$1
  shift
  printf '%s\n' "// ${file##*/}" "$@" >"$file"
}
put view/View.h '#pragma once' '#include "../document/Doc.h"' '#include <QtWidgets/QWidget>'
put view/View.cpp '#include "View.h"' '#include "moc_View.h"'
put app/App.h '#pragma once' '#include <View.h>'
put document/Doc.h '#pragma once' '#include "framework.h"'
put document/Doc.cpp '#include "Doc.h"' '#include "../view/View.h"'
# Opened only after View.h, so a source's own list of headers never shows this include.
put document/Late.h '#pragma once' '#include "../view/View.h"'
put view/Late.cpp '#include "View.h"' '#include "../document/Late.h"'
# Opened by no source at all.
put document/Orphan.h '#pragma once' '#include "../app/App.h"'
put cli/Tool.cpp '#include <View.h>'
put graphics/Shape.cpp '#include <QtWidgets/QWidget>' '#include "../tests/support/Fixture.h"'

write_database() {
  local flags=(-I"$tree/framework" -I"$tree/document" -I"$tree/view" -I"$tree/app"
    -I"$tree/build/gen" -isystem "$sys")
  local file first=1
  {
    echo '['
    while IFS= read -r file; do
      ((first)) || echo ','
      first=0
      printf '{ "directory": "%s", "command": "%s %s -o x.o -c %s", "file": "%s" }\n' \
        "$tree/build" "$cxx" "${flags[*]}" "$file" "$file"
    done < <(find "$tree" -path "$tree/build" -prune -o -name '*.cpp' -print | sort)
    echo ']'
  } >"$tree/build/compile_commands.json"
}

check() {
  write_database
  status=0
  bash "$here/check_layers.sh" "$tree" "$tree/build" "${entries[@]}" >/dev/null \
    2>"$work/reported" || status=$?
}

failed=0
fail() {
  echo "FAIL: $1" >&2
  cat "$work/reported" >&2
  failed=1
}

check
cat >"$work/expected" <<EOF
cli/Tool.cpp includes view/View.h: cli/ may not use view/
document/Doc.cpp includes view/View.h: document/ may not use view/
document/Late.h includes view/View.h: document/ may not use view/
document/Orphan.h includes app/App.h: document/ may not use app/
graphics/Shape.cpp includes $sys/QtWidgets/QWidget: graphics/ may not use Qt Widgets
graphics/Shape.cpp includes tests/support/Fixture.h, which belongs to no layer
EOF
if ((status != 1)); then
  fail "the wrong includes gave status $status, not 1"
elif ! diff -u "$work/expected" "$work/reported" >&2; then
  fail "the wrong includes were not reported as expected"
fi

# Put right: the same tree with each wrong include removed passes.
put document/Doc.cpp '#include "Doc.h"'
put document/Late.h '#pragma once' '#include "Doc.h"'
put document/Orphan.h '#pragma once'
put cli/Tool.cpp '#include <Doc.h>'
put graphics/Shape.cpp '#include "graphics.h"'
check
((status == 0)) || fail "the tree put right gave status $status, not 0"

# An include the compiler cannot find is a failure of its own, never a file skipped.
put archive/archive.cpp '#include "Missing.h"'
check
if ((status != 1)) || ! grep -q '^cannot preprocess archive/archive.cpp:' "$work/reported"; then
  fail "an include that does not resolve gave status $status"
fi
exit $failed
