#!/usr/bin/env bash
# Usage: scripts/screenshot.sh DRAVEK [OUTPUT.png] [DRAWING.dvk]
# Takes the store screenshot: the real editor, window alone, on a private X server, with a
# drawing open (samples/sample.dvk unless given) and its blue rectangle selected, so that the
# handles show. Builds nothing; DRAVEK is the editor's binary, e.g. build/app/dravek.
# OUTPUT defaults to packaging/screenshots/main.png, which the metainfo names.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The window's size: not maximised, as a store shows it, and readable when shrunk.
width=1000 height=700

if [[ -z ${DRAVEK_SCREENSHOT_INNER:-} ]]; then
  (($# >= 1 && $# <= 3)) || { echo "usage: $0 DRAVEK [OUTPUT.png] [DRAWING.dvk]" >&2; exit 2; }
  for tool in xvfb-run xauth xdotool import convert timeout; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
  done
  program=$(realpath "$1")
  output=$(realpath -m "${2:-$root/packaging/screenshots/main.png}")
  drawing=$(realpath "${3:-$root/samples/sample.dvk}")
  [[ -x $program ]] || { echo "$0: $program is not a program" >&2; exit 1; }
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/dravek-screenshot.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  DRAVEK_SCREENSHOT_INNER=1 timeout --kill-after=10 120 \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$program" "$output" "$drawing" "$scratch"
  exit
fi

program=$1 output=$2 drawing=$3 scratch=$4
# A private profile: no recent files, saved settings or desktop registration of the user's.
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export DRAVEK_NO_SHELL_REGISTRATION=1 DRAVEK_NO_SINGLE_INSTANCE=1 QT_QPA_PLATFORM=xcb
# The same window title and texts whatever the caller's language.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# A copy, so that the title shows the sample's own name and nothing touches the original.
cp "$drawing" "$scratch/${drawing##*/}"
"$program" "$scratch/${drawing##*/}" >"$scratch/dravek.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
fail() {
  echo "$0: $*" >&2
  tail -n 20 "$scratch/dravek.log" >&2
  exit 1
}

wid=$(timeout 30 xdotool search --sync --onlyvisible --name " - DRAVEK\$" | head -n 1) ||
  fail "no editor window"
xdotool windowsize --sync "$wid" "$width" "$height" windowmove --sync "$wid" 0 0
shot=$scratch/shot.png
# Where the drawing's blue rectangle shows: the largest pure blue area (the colour bar's
# blue button is one too). Waits for the window to be laid out at its new size and painted.
blue=
find_blue() {
  import -window "$wid" "$shot" || return 1
  [[ $(convert "$shot" -format '%wx%h' info:) == "${width}x${height}" ]] || return 1
  # "  1: 299x199+149+150 298.0,249.0 59501 srgb(255,255,255)": the largest white area of the mask.
  blue=$(convert "$shot" -fill black +opaque '#0000ff' -fill white -opaque '#0000ff' \
    -define connected-components:verbose=true -connected-components 4 null: |
    awk '$NF == "srgb(255,255,255)" || $NF == "gray(255)" { print $4, $2 }' | sort -rn | head -n 1 | cut -d' ' -f2)
  [[ $blue =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && ((BASH_REMATCH[1] > 100))
}
for _ in $(seq 100); do
  find_blue && break
  sleep 0.2
done
[[ $blue =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no blue rectangle in the window"
bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
xdotool mousemove --window "$wid" "$((bx + bw / 2))" "$((by + bh / 2))" click 1
# The pointer goes out of the picture, so that no tool tip or hovered button shows.
xdotool mousemove "$((width + 100))" "$((height + 100))"
# Selected: the outline of a handle, 6 x 6 about the corner, passes just outside it.
handle() { convert "$shot" -format "%[pixel:p{$((bx - 3)),$((by - 3))}]" info:; }
for _ in $(seq 50); do
  sleep 0.2
  import -window "$wid" "$shot"
  [[ $(handle) == "srgb(0,0,0)" || $(handle) == black ]] && break
done
[[ $(handle) == "srgb(0,0,0)" || $(handle) == black ]] || fail "no handle shows after the click"
# Let the status bar settle, then take the picture that is kept.
sleep 1
import -window "$wid" "$shot"
mkdir -p "$(dirname "$output")"
# No time stamps or other chunks that change between runs.
convert "$shot" -strip -define png:exclude-chunks=date,time "PNG24:$output"
echo "$output: $(convert "$output" -format '%wx%h' info:)"
