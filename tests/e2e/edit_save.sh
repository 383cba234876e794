#!/usr/bin/env bash
# End-to-end: open a drawing in the real program on an X server, add a rectangle with the
# graphic tools bar, drag it with the mouse, save with Ctrl+S, exit, and read the file back.
# usage: edit_save.sh DRAVEK DRAVEK_CLI OUTDIR  (exit 77: xvfb-run or a tool of e2e_needs is
# missing, test skipped)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
e2e_needs xdotool import convert compare
e2e_setup "$@"

# The drag offset, in pixels on the screen and units on the canvas alike.
dx=150 dy=100
drawing=$HOME/drawing.dvk
shots=$E2E_OUT/edit_save
mkdir -p "$shots"
rm -f "$shots"/*.png "$E2E_OUT/edit_save.log"

QT_QPA_PLATFORM=offscreen "$E2E_CLI" new "$drawing" || e2e_fail "dravek-cli new failed"
# Where a new rectangle lands: the prototype's rectangle, at the canvas' top-left corner.
read -r pl pt pr pb < <(dump "$drawing" |
  sed -n '/"rect": {/,/}/s/.*"rect": \[\(-\{0,1\}[0-9]*\), \(-\{0,1\}[0-9]*\), \(-\{0,1\}[0-9]*\), \(-\{0,1\}[0-9]*\)\].*/\1 \2 \3 \4/p')
[[ -n ${pb:-} ]] || e2e_fail "no rectangle prototype in the new drawing"

e2e_start "$drawing"
wid=$(e2e_window '^drawing\.dvk - DRAVEK$')
[[ -n $wid ]] || e2e_fail "no window titled 'drawing.dvk - DRAVEK'"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
# The pointer waits outside the window, so that no button is highlighted in a picture.
park() { xdotool mousemove "$((wx + WIDTH + 20))" "$((wy + HEIGHT + 20))"; }
park

# The rectangle button: its image from the tool bar strip (the third of five), on the
# window's own background colour, found in the window by the closest match.
find_button() {
  import -window "$wid" "$shots/1-opened.png" || return 1
  bg=$(convert "$shots/1-opened.png" -format '%[pixel:p{2,2}]' info:)
  convert "$here/../../res/images/toolbar130.png" -crop 32x32+64+0 +repage \
    -background "$bg" -flatten "$shots/rect-button.png"
  match=$(compare -metric RMSE -subimage-search "$shots/1-opened.png" \
    "$shots/rect-button.png" null: 2>&1 || true)
  # "974.8 (0.0149) @ 8,145": the normalised error and the top-left corner of the match.
  [[ $match =~ \(([0-9.e-]+)\)\ @\ ([0-9]+),([0-9]+) ]] &&
    awk -v e="${BASH_REMATCH[1]}" 'BEGIN { exit !(e < 0.1) }'
}
# A window just mapped may not be painted yet.
e2e_wait_for 40 find_button || e2e_fail "no rectangle button in the window (best match: $match)"
[[ $match =~ \ @\ ([0-9]+),([0-9]+) ]]
bx=$((wx + BASH_REMATCH[1] + 16)) by=$((wy + BASH_REMATCH[2] + 16))

xdotool mousemove "$bx" "$by" click 1
park
# The new rectangle is the largest area that changed; tool bar buttons change state too.
new_shape() {
  import -window "$wid" "$shots/2-added.png"
  convert "$shots/1-opened.png" "$shots/2-added.png" -compose difference -composite \
    -colorspace gray -threshold 0 "$shots/changed.png"
  shape=$(convert "$shots/changed.png" -define connected-components:verbose=true \
    -connected-components 8 null: | awk '/gray\(255\)/ { print $4, $2 }' | sort -rn | head -n 1)
  [[ -n $shape ]]
}
e2e_wait_for 20 new_shape || e2e_fail "clicking the rectangle button changed nothing"
[[ $shape =~ ^[0-9]+\ ([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || e2e_fail "shape: $shape"
sw=${BASH_REMATCH[1]} sh=${BASH_REMATCH[2]} sx=${BASH_REMATCH[3]} sy=${BASH_REMATCH[4]}
# Its body with the handles around it.
((sw >= pr - pl && sh >= pb - pt && sw <= pr - pl + 12 && sh <= pb - pt + 12)) ||
  e2e_fail "the new shape is ${sw}x${sh}, not a $((pr - pl))x$((pb - pt)) rectangle"

# Drag the body from its centre, in small steps as a hand would.
cx=$((wx + sx + sw / 2)) cy=$((wy + sy + sh / 2))
xdotool mousemove "$cx" "$cy"
sleep 0.2
xdotool mousedown 1
for i in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove "$((cx + dx * i / 10))" "$((cy + dy * i / 10))"
  sleep 0.05
done
xdotool mouseup 1
sleep 0.3

saved=$(cksum <"$drawing")
xdotool windowfocus --sync "$wid" key --clearmodifiers ctrl+s
changed() { [[ $(cksum <"$drawing") != "$saved" ]]; }
e2e_wait_for 20 changed || e2e_fail "Ctrl+S did not write the drawing"
sleep 0.5
import -window root "$E2E_OUT/e2e_edit_save.png"

e2e_exit_through_menu "$wid" "$E2E_PID" || e2e_fail "File > Exit did not end the program"
((E2E_STATUS == 0)) || e2e_fail "the program ended with status $E2E_STATUS"

out=$(dump "$drawing") || e2e_fail "dravek-cli dump failed"
objects=$(sed -n '/"objects"/,$p' <<<"$out")
classes=$(grep -o '"class": "[A-Za-z]*"' <<<"$objects" | tr '\n' ' ')
[[ $classes == '"class": "CRectObj" ' ]] || e2e_fail "objects in the file: ${classes:-none}"
# A committed drag leaves the rectangle at (0, 0) of an origin at its top-left corner.
want_origin="[$((pl + dx)), $((pt + dy))]" want_rect="[0, 0, $((pr - pl)), $((pb - pt))]"
grep -qF "\"origin\": $want_origin" <<<"$objects" ||
  e2e_fail "rectangle not moved by ($dx, $dy): want origin $want_origin in $objects"
grep -qF "\"rect\": $want_rect" <<<"$objects" ||
  e2e_fail "rectangle changed size: want $want_rect in $objects"
echo "PASS: one CRectObj at origin $want_origin"
