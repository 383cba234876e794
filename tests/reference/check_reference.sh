#!/usr/bin/env bash
# The tool's outputs, byte for byte, against the table of hashes taken from the code as it
# was when the table was written (tests/reference/hashes.txt). It runs the built dravek-cli
# over a corpus (the fuzz corpus, the sample, seeded generated drawings and the hand-made
# drawings of make_corpus.py: pictures of every form, objects across the 32-bit limits,
# damaged files) with renders at several sizes, scrolls and selections, thumbnails, SVG,
# JSON and resaves, and compares the SHA-256 of every output, of what it says on standard
# error and its exit code. Everything but the committed drawings is generated here, the
# same bytes on every run.
#
# Usage: check_reference.sh [--update] CLI GENERATOR SOURCE_DIR
# (ctest -R reference_outputs runs it). GENERATOR is bench/GenerateDrawing.cpp built as
# tests/reference_generate_drawing. A failure lists each case that differs, with its
# command line; the corpus is rebuilt by `python3 tests/reference/make_corpus.py DIR`.
#
# To renew the table, only for a change meant to alter output (say which and why in its
# commit): tests/reference/update.sh [BUILD_DIR], which builds both tools and runs this
# with --update. The generated drawings depend on the C++ library's random distributions,
# so a table is good for one toolchain (Debian 12's libstdc++).
set -euo pipefail
update=0
if [[ ${1:-} == --update ]]; then
  update=1
  shift
fi
(($# == 3)) || { echo "usage: check_reference.sh [--update] CLI GENERATOR SOURCE_DIR" >&2; exit 2; }
cli=$(realpath "$1")
generate=$(realpath "$2")
root=$(realpath "$3")
here=$root/tests/reference
table=$here/hashes.txt
for tool in "$cli" "$generate"; do
  [[ -x $tool ]] || { echo "missing $tool: build it first" >&2; exit 2; }
done
command -v python3 >/dev/null || { echo "python3 is needed for the corpus" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out

# The corpus, under short relative names: messages name the input as given.
python3 "$here/make_corpus.py" . >/dev/null
cp "$root"/tests/fuzz/corpus/*.dvk .
cp "$root/samples/sample.dvk" .
"$generate" 30 gen-30.dvk 30
"$generate" 300 gen-300.dvk 300
"$generate" 3000 gen-3000.dvk 3000
"$generate" 300 gen-far.dvk 5 far
"$generate" 300 gen-unoccluded.dvk 6 unoccluded
: >empty.dvk

# One case a line: NAME COMMAND..., where OUT.ext stands for the output file.
cases() {
  local d
  # Every command, with renders at several sizes and scrolls, on the drawings that load.
  for d in sample cut-pictures kept-pictures many no-prototypes picture-prototype rich \
    kinds limits pictures gen-30 gen-300 gen-3000 gen-far gen-unoccluded empty; do
    echo "$d.render render $d.dvk OUT.png"
    echo "$d.render-640x480 render $d.dvk OUT.png --size 640x480"
    echo "$d.render-1x1 render $d.dvk OUT.png --size 1x1"
    echo "$d.render-wide render $d.dvk OUT.png --size 1500x300 --scroll 100,350"
    echo "$d.render-tall-before render $d.dvk OUT.png --size 300x1200 --scroll -150,-40"
    echo "$d.render-far render $d.dvk OUT.png --size 200x100 --scroll 4000,-3000"
    echo "$d.render-max render $d.dvk OUT.png --size 300x200 --scroll 2147483547,2147483447"
    echo "$d.render-min render $d.dvk OUT.png --size 256x256 --scroll -2147483648,-2147483648"
    echo "$d.render-across-max render $d.dvk OUT.png --size 400x400 --scroll 2147483447,-200"
    echo "$d.thumbnail thumbnail $d.dvk OUT.png"
    echo "$d.thumbnail-64 thumbnail -s 64 $d.dvk OUT.png"
    echo "$d.thumbnail-7 thumbnail -s 7 $d.dvk OUT.png"
    echo "$d.thumbnail-1000 thumbnail -s 1000 $d.dvk OUT.png"
    echo "$d.svg svg $d.dvk OUT.svg"
    echo "$d.dump dump $d.dvk OUT.json"
    echo "$d.resave resave $d.dvk OUT.dvk"
  done
  # Selections: every object of the small drawings, the first of each kind of the others
  # and the last, on the canvas and scrolled.
  local -A selections=(
    [sample]="0 1 2 3 4 5" [kinds]="0 1 2 3 4 5 6 7 8 9 10" [rich]="0 1 2 3 4"
    [limits]="0 1 2 3 4 5 6 7 8 9 10 11 12 13 14" [many]="0 1 2 3 39"
    [cut-pictures]="0 5" [kept-pictures]="0 1" [no-prototypes]="0 1" [picture-prototype]="0"
    [pictures]="0 5 22" [gen-30]="0 2 3 4 8 29" [gen-300]="0 1 4 5 156 299")
  local i
  for d in "${!selections[@]}"; do
    for i in ${selections[$d]}; do
      echo "$d.select-$i render $d.dvk OUT.png --select $i"
    done
  done
  for d in limits kinds gen-300; do
    echo "$d.select-0-scrolled render $d.dvk OUT.png --size 700x500 --scroll -100,250 --select 0"
    echo "$d.select-1-max render $d.dvk OUT.png --size 500x500 --scroll 2147483347,2147483347 --select 1"
    echo "$d.select-2-min render $d.dvk OUT.png --size 500x500 --scroll -2147483648,-2147483400 --select 2"
  done
  # One picture of each form, alone.
  for d in pic-*.dvk; do
    d=${d%.dvk}
    echo "$d.render render $d.dvk OUT.png"
    echo "$d.thumbnail-64 thumbnail -s 64 $d.dvk OUT.png"
    echo "$d.svg svg $d.dvk OUT.svg"
    echo "$d.resave resave $d.dvk OUT.dvk"
  done
  # What the tool says about damaged files and wrong arguments.
  for d in broken-*.dvk; do
    d=${d%.dvk}
    echo "$d.render render $d.dvk OUT.png"
    echo "$d.dump dump $d.dvk OUT.json"
  done
  echo "missing.render render missing.dvk OUT.png"
  echo "kinds.select-beyond render kinds.dvk OUT.png --select 11"
  echo "empty.select-0 render empty.dvk OUT.png --select 0"
  echo "sample.size-zero render sample.dvk OUT.png --size 0x10"
  echo "sample.scroll-beyond render sample.dvk OUT.png --scroll 2147483648,0"
  echo "new new OUT.dvk"
  echo "sample.dump-stdout dump sample.dvk"
  echo "help --help"
}

# NAME COMMAND... -> "NAME<TAB>exit<TAB>output hash<TAB>stderr hash<TAB>command"
run_case() {
  local name=$1
  shift
  local args=() arg out=
  for arg in "$@"; do
    if [[ $arg == OUT.* ]]; then
      out=out/$name.${arg#OUT.}
      arg=$out
    fi
    args+=("$arg")
  done
  local code=0
  "$cli" "${args[@]}" >"out/$name.stdout" 2>"out/$name.stderr" </dev/null || code=$?
  # A command without an output file is judged by what it prints.
  local result=${out:-out/$name.stdout}
  local hash=-
  [[ -f $result ]] && hash=$(sha256sum <"$result" | cut -c1-64)
  local err=-
  [[ -s out/$name.stderr ]] && err=$(sha256sum <"out/$name.stderr" | cut -c1-64)
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$code" "$hash" "$err" "$*"
}
export -f run_case
export cli
export QT_QPA_PLATFORM=offscreen
# The system's reasons quoted in messages, the same whatever the caller's language.
export LC_ALL=C.UTF-8 LANGUAGE=

# Names must be unique, or one case would hide another.
cases >cases.txt
dupes=$(cut -d' ' -f1 cases.txt | sort | uniq -d)
[[ -z $dupes ]] || { echo "cases named twice: $dupes" >&2; exit 2; }
# The cases are independent processes; run them side by side, then in name order.
xargs -P "$(nproc)" -L 1 bash -c 'run_case "$@"' _ <cases.txt | LC_ALL=C sort >results.txt

header="# name	exit code	SHA-256 of the output (or standard output)	SHA-256 of standard error	command"
if ((update)); then
  { echo "# Written by tests/reference/update.sh from the outputs of dravek-cli; do not edit."
    echo "$header"
    cat results.txt; } >"$table"
  echo "wrote $(wc -l <results.txt) cases to $table"
  exit 0
fi

grep -v '^#' "$table" >expected.txt
if cmp -s expected.txt results.txt; then
  echo "all $(wc -l <results.txt) cases as in $table"
  exit 0
fi
# Case by case: what changed, what is new, what is gone.
LC_ALL=C join -t $'\t' -a 1 -a 2 -e '(none)' -o 0,1.2,1.3,1.4,2.2,2.3,2.4,2.5,1.5 \
  expected.txt results.txt | awk -F '\t' '
  $2 != $5 || $3 != $6 || $4 != $7 {
    printf "%s: %s\n", $1, ($8 != "(none)" ? $8 : $9)
    if ($2 != $5) printf "  exit code %s, expected %s\n", $5, $2
    if ($3 != $6) printf "  output %s, expected %s\n", $6, $3
    if ($4 != $7) printf "  standard error %s, expected %s\n", $7, $4
    n++
  }
  END { printf "%d cases differ from the table\n", n }' >&2
exit 1
