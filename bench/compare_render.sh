#!/usr/bin/env bash
# Renders one drawing of 10,000 objects to a 1000 x 1000 PNG twice over, as whole
# processes in one run: with dravek-cli from the .dvk file, and with rsvg-convert from
# the same scene exported as SVG. Prints the median (and fastest) time of each and the
# ratio of the medians. OBJECTS 0 renders an empty drawing.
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

# shellcheck source=timing.sh
source "$root/bench/timing.sh"

export QT_QPA_PLATFORM=offscreen
# Alternated, so that a busy moment of the machine falls on both; the machine is shared,
# so the median of every run is what is compared.
: >"$work/cli.times"
: >"$work/rsvg.times"
for round in 1 2 3; do
  times_us "$cli" render "$work/drawing.dvk" "$work/cli.png" >>"$work/cli.times"
  times_us rsvg-convert -w 1000 -h 1000 -o "$work/rsvg.png" "$work/drawing.svg" >>"$work/rsvg.times"
done
read -r cli_ms cli_best < <(summary "$work/cli.times")
read -r rsvg_ms rsvg_best < <(summary "$work/rsvg.times")

echo "objects:        $objects ($(stat -c %s "$work/drawing.dvk") bytes .dvk, $(stat -c %s "$work/drawing.svg") bytes .svg)"
echo "dravek-cli:     $cli_ms ms median of $((3 * repeat)) (fastest $cli_best)"
echo "rsvg-convert:   $rsvg_ms ms median of $((3 * repeat)) (fastest $rsvg_best)"
awk -v c="$cli_ms" -v r="$rsvg_ms" 'BEGIN { printf "ratio cli/rsvg: %.2f\n", (r > 0 ? c / r : 0) }'
