#!/usr/bin/env bash
# Renders one drawing of 10,000 objects to a 1000 x 1000 PNG twice over, as whole
# processes in one run: with dravek-cli from the .dvk file, and with rsvg-convert from
# the same scene exported as SVG. Prints the fastest time of each and their ratio.
#
# Usage: bench/compare_render.sh [BUILD_DIR [OBJECTS [REPEAT]]]
# BUILD_DIR (default build-bench) must hold bench_GenerateDrawing and dravek-cli.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build-bench}
[[ $build == /* ]] || build=$root/$build
objects=${2:-10000}
repeat=${3:-7}

generate=$build/bench/bench_GenerateDrawing
cli=$build/cli/dravek-cli
for tool in "$generate" "$cli"; do
  [[ -x $tool ]] || { echo "missing $tool: build it first" >&2; exit 1; }
done
command -v rsvg-convert >/dev/null || { echo "rsvg-convert not found (librsvg2-bin)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$generate" "$objects" "$work/drawing.dvk"
"$cli" svg "$work/drawing.dvk" "$work/drawing.svg"

# Fastest wall time of REPEAT runs of a command, in milliseconds.
fastest_ms() {
  local best=
  for ((i = 0; i < repeat; i++)); do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    if [[ -z $best ]] || ((ms < best)); then best=$ms; fi
  done
  echo "$best"
}

export QT_QPA_PLATFORM=offscreen
# Alternated, so that a busy moment of the machine falls on both.
cli_ms=
rsvg_ms=
for round in 1 2; do
  c=$(fastest_ms "$cli" render "$work/drawing.dvk" "$work/cli.png")
  r=$(fastest_ms rsvg-convert -w 1000 -h 1000 -o "$work/rsvg.png" "$work/drawing.svg")
  if [[ -z $cli_ms ]] || ((c < cli_ms)); then cli_ms=$c; fi
  if [[ -z $rsvg_ms ]] || ((r < rsvg_ms)); then rsvg_ms=$r; fi
done

echo "objects:        $objects ($(stat -c %s "$work/drawing.dvk") bytes .dvk, $(stat -c %s "$work/drawing.svg") bytes .svg)"
echo "dravek-cli:     $cli_ms ms (fastest of $((2 * repeat)))"
echo "rsvg-convert:   $rsvg_ms ms (fastest of $((2 * repeat)))"
awk -v c="$cli_ms" -v r="$rsvg_ms" 'BEGIN { printf "ratio cli/rsvg: %.2f\n", (r > 0 ? c / r : 0) }'
