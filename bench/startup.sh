#!/usr/bin/env bash
# What the desktop pays for dravek-cli as whole processes, each against a common tool doing
# the same job, in one run:
#   --help                           against /bin/true (a C program that does nothing)
#   render of an empty drawing       against rsvg-convert of the same 1000 x 1000 scene as SVG
#   render of 1,000 objects          the same
#   thumbnail -s 256, one process a  against gdk-pixbuf-thumbnailer -s 256 one process a
#   drawing, over FILES drawings of  file over the same drawings rendered to 1000 x 1000
#   about 30 objects each            PNGs
# The two commands of a pair run one after the other, alternately first, so that a busy
# moment of the shared machine falls on both; each line gives both medians of wall and of
# CPU (user + system) time, the median of the wall ratios pair by pair and the ratio of
# the CPU medians.
#
# Usage: bench/startup.sh [BUILD_DIR [REPEAT [FILES [BATCH_REPEAT]]]]
# BUILD_DIR (default build-bench, configured Release) must hold bench_GenerateDrawing and
# dravek-cli. REPEAT (default 31) pairs for each single process, BATCH_REPEAT (default 3)
# pairs of whole batches of FILES (default 1000) drawings.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build-bench}
[[ $build == /* ]] || build=$root/$build
repeat=${2:-31}
files=${3:-1000}
batch_repeat=${4:-3}

generate=$build/bench/bench_GenerateDrawing
cli=$build/cli/dravek-cli
missing=()
for tool in "$generate" "$cli"; do
  [[ -x $tool ]] || missing+=("$tool (build it: scripts/build.sh ${build#"$root"/} -DCMAKE_BUILD_TYPE=Release)")
done
command -v rsvg-convert >/dev/null || missing+=("rsvg-convert (Debian package librsvg2-bin)")
command -v gdk-pixbuf-thumbnailer >/dev/null ||
  missing+=("gdk-pixbuf-thumbnailer (Debian package libgdk-pixbuf2.0-bin)")
if ((${#missing[@]})); then
  echo "startup.sh: missing, scripts/setup.sh installs the packages:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

"$cli" new "$work/empty.dvk"
"$cli" svg "$work/empty.dvk" "$work/empty.svg"
"$generate" 1000 "$work/objects.dvk"
"$cli" svg "$work/objects.dvk" "$work/objects.svg"
mkdir "$work/batch" "$work/thumbs"
for ((i = 0; i < files; i++)); do
  "$generate" 30 "$work/batch/$i.dvk" "$((i + 1))"
  "$cli" render "$work/batch/$i.dvk" "$work/batch/$i.png"
done

# shellcheck source=timing.sh
source "$root/bench/timing.sh"
export TIMES_FILE=$work/times

# One process a drawing, as a file manager runs a thumbnailer.
dravek_batch() {
  for ((i = 0; i < files; i++)); do
    "$cli" thumbnail -s 256 "$work/batch/$i.dvk" "$work/thumbs/$i.dvk.png"
  done
}
pixbuf_batch() {
  for ((i = 0; i < files; i++)); do
    gdk-pixbuf-thumbnailer -s 256 "$work/batch/$i.png" "$work/thumbs/$i.png.png"
  done
}

median() {
  sort -n "$1" | awk '{ r[NR] = $1 } END {
    printf "%.2f", NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'
}

# compare LABEL PAIRS 'COMMAND A' 'COMMAND B': each command a string of words (no quoting).
compare() {
  local label=$1 pairs=$2 a b
  read -ra a <<<"$3"
  read -ra b <<<"$4"
  "${a[@]}" >/dev/null # warm the caches for both, and stop here if either fails
  "${b[@]}" >/dev/null
  local f
  for f in a.wall b.wall a.cpu b.cpu wall.ratios; do : >"$work/$f"; done
  local p ta tb
  for ((p = 0; p < pairs; p++)); do
    if ((p % 2 == 0)); then
      ta=$(once_us "${a[@]}")
      tb=$(once_us "${b[@]}")
    else
      tb=$(once_us "${b[@]}")
      ta=$(once_us "${a[@]}")
    fi
    echo "${ta% *}" >>"$work/a.wall"
    echo "${tb% *}" >>"$work/b.wall"
    echo "${ta#* }" >>"$work/a.cpu"
    echo "${tb#* }" >>"$work/b.cpu"
    awk -v a="${ta% *}" -v b="${tb% *}" 'BEGIN { printf "%.4f\n", a / b }' >>"$work/wall.ratios"
  done
  local a_ms b_ms a_cpu b_cpu _
  read -r a_ms _ < <(summary "$work/a.wall")
  read -r b_ms _ < <(summary "$work/b.wall")
  read -r a_cpu _ < <(summary "$work/a.cpu")
  read -r b_cpu _ < <(summary "$work/b.cpu")
  printf '%-36s %10s %10s %6s %10s %10s %6s %5d\n' "$label" "$a_ms" "$b_ms" \
    "$(median "$work/wall.ratios")" "$a_cpu" "$b_cpu" \
    "$(awk -v a="$a_cpu" -v b="$b_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "$pairs"
}

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $files drawings of 30 objects" \
  "($(cat "$work"/batch/*.dvk | wc -c) bytes of .dvk), 1,000 objects" \
  "$(stat -c %s "$work/objects.dvk") bytes .dvk, $(stat -c %s "$work/objects.svg") bytes .svg"
echo "medians in ms; wall ratio: the median of dravek-cli / other pair by pair;" \
  "CPU ratio: of the medians (a small process's CPU time is counted in whole ms)"
printf '%-36s %10s %10s %6s %10s %10s %6s %5s\n' "" "wall" "other" "ratio" "CPU" "other" "ratio" "pairs"
compare "--help / /bin/true" "$repeat" "$cli --help" /bin/true
compare "render empty / rsvg-convert" "$repeat" \
  "$cli render $work/empty.dvk $work/empty.png" \
  "rsvg-convert -w 1000 -h 1000 -o $work/empty.rsvg.png $work/empty.svg"
compare "render 1,000 objects / rsvg-convert" "$repeat" \
  "$cli render $work/objects.dvk $work/objects.png" \
  "rsvg-convert -w 1000 -h 1000 -o $work/objects.rsvg.png $work/objects.svg"
compare "$files thumbnails / gdk-pixbuf" "$batch_repeat" dravek_batch pixbuf_batch
