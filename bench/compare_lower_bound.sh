#!/usr/bin/env bash
# Renders one drawing of a million circles and lines, the generator's unoccluded kind (nothing hides
# anything, so every object is drawn) to a 1000 x 1000 PNG, as whole processes in one run:
# with dravek-cli, and with bench_LowerBound, a one-thread program without Qt that paints
# every object's spans unculled and deflates at level 1, a bound on the work that cannot
# be skipped. Prints the median (and fastest) wall time of each and the ratio of medians.
#
# Usage: bench/compare_lower_bound.sh [BUILD_DIR [OBJECTS [REPEAT]]]
# BUILD_DIR (default build-bench) must hold bench_GenerateDrawing, bench_LowerBound and
# dravek-cli; OBJECTS defaults to 1000000, REPEAT (runs of each per round, three rounds)
# to 3.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build-bench}
[[ $build == /* ]] || build=$root/$build
objects=${2:-1000000}
repeat=${3:-3}

generate=$build/bench/bench_GenerateDrawing
lower=$build/bench/bench_LowerBound
cli=$build/cli/dravek-cli
for tool in "$generate" "$lower" "$cli"; do
  [[ -x $tool ]] || { echo "missing $tool: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$generate" "$objects" "$work/drawing.dvk" 20240611 unoccluded

# shellcheck source=timing.sh
source "$root/bench/timing.sh"

export QT_QPA_PLATFORM=offscreen
# Alternated, so that a busy moment of the shared machine falls on both.
: >"$work/cli.times"
: >"$work/lower.times"
for round in 1 2 3; do
  times_us "$cli" render "$work/drawing.dvk" "$work/cli.png" >>"$work/cli.times"
  times_us "$lower" "$work/drawing.dvk" "$work/lower.png" >>"$work/lower.times"
done
read -r cli_ms cli_best < <(summary "$work/cli.times")
read -r lower_ms lower_best < <(summary "$work/lower.times")

echo "objects:        $objects lines and circles ($(stat -c %s "$work/drawing.dvk") bytes .dvk)"
echo "dravek-cli:     $cli_ms ms median of $((3 * repeat)) (fastest $cli_best)"
echo "lower bound:    $lower_ms ms median of $((3 * repeat)) (fastest $lower_best)"
awk -v c="$cli_ms" -v l="$lower_ms" 'BEGIN { printf "ratio cli/lower: %.2f\n", (l > 0 ? c / l : 0) }'
