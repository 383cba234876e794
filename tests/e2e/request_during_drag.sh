#!/usr/bin/env bash
# End-to-end: a second start hands a drawing over while the user drags an object in the
# running program. The drag goes on undisturbed; once the button is released and the drag
# committed, the program asks to save the moved object, saves it, and opens the drawing.
# usage: request_during_drag.sh DRAVEK DRAVEK_CLI OUTDIR  (exit 77: xvfb-run or a tool of e2e_needs is
# missing, test skipped)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
e2e_needs xdotool import
e2e_setup "$@"
unset DRAVEK_NO_SINGLE_INSTANCE
rm -f "$E2E_OUT/request_during_drag.log"
dx=60 dy=40
drawing=$HOME/drag.dvk

for name in drag other; do
  QT_QPA_PLATFORM=offscreen "$E2E_CLI" new "$HOME/$name.dvk" || e2e_fail "dravek-cli new failed"
done
e2e_start "$drawing"
first_pid=$E2E_PID
wid=$(e2e_window '^drag\.dvk - DRAVEK$')
[[ -n $wid ]] || e2e_fail "no window titled 'drag.dvk - DRAVEK'"
e2e_wait_for 20 test -S "$XDG_RUNTIME_DIR/dravek-$(id -u)-${DISPLAY//[^A-Za-z0-9._-]/_}" ||
  e2e_fail "the running program does not listen for hand-overs"

# The program's visible windows other than its main window: a menu or a message box.
other_window() { xdotool search --onlyvisible --pid "$first_pid" 2>/dev/null | grep -vx "$wid" | head -n 1; }
no_other_window() { [[ -z $(other_window) ]]; }
# Where the circle's centre is on the canvas: its origin plus its centre, "X Y".
position() {
  dump "$drawing" | sed -n '/"objects"/,$p' | tr -d '\n' |
    sed -n 's/.*"origin": \[\(-\{0,1\}[0-9]*\), \(-\{0,1\}[0-9]*\)\].*"center": \[\(-\{0,1\}[0-9]*\), \(-\{0,1\}[0-9]*\)\].*/\1 \2 \3 \4/p' |
    awk '{ print $1 + $3, $2 + $4 }'
}

# A circle, selected: Tools > Circle. The keyboard opens its menu at its centre, which is
# where the drag starts.
xdotool windowfocus --sync "$wid" key --clearmodifiers alt+r
sleep 0.5
xdotool key --clearmodifiers c
sleep 0.3
xdotool windowfocus --sync "$wid" key --clearmodifiers Menu
e2e_wait_for 20 other_window >/dev/null || e2e_fail "no context menu to find the circle by"
eval "$(xdotool getwindowgeometry --shell "$(other_window)")"
cx=$X cy=$Y
xdotool key --clearmodifiers Escape
e2e_wait_for 20 no_other_window || e2e_fail "the context menu did not close"
xdotool windowfocus --sync "$wid" key --clearmodifiers ctrl+s
saved() { [[ -n $(position) ]]; }
e2e_wait_for 20 saved || e2e_fail "Ctrl+S did not write the circle"
read -r bx by < <(position)

xdotool mousemove "$cx" "$cy"
sleep 0.2
xdotool mousedown 1
for i in 1 2 3 4 5; do
  xdotool mousemove "$((cx + dx * i / 10))" "$((cy + dy * i / 10))"
  sleep 0.05
done

# Halfway through the drag, a second start hands over other.dvk and is told it was taken.
status=0
timeout 30 "$E2E_DRAVEK" "$HOME/other.dvk" >>"$E2E_OUT/request_during_drag.log" 2>&1 || status=$?
((status == 0)) || e2e_fail "the second start ended with status $status"
sleep 0.5
[[ $(xdotool getwindowname "$wid") == "drag.dvk - DRAVEK" ]] ||
  e2e_fail "the drawing was replaced during the drag: $(xdotool getwindowname "$wid")"
no_other_window || e2e_fail "a window opened during the drag"
import -window root "$E2E_OUT/e2e_request_during_drag_1.png"

for i in 6 7 8 9 10; do
  xdotool mousemove "$((cx + dx * i / 10))" "$((cy + dy * i / 10))"
  sleep 0.05
done
xdotool mouseup 1

# Released: the moved circle is unsaved, so the program asks first; Yes is the default.
e2e_wait_for 20 other_window >/dev/null || e2e_fail "no question about the unsaved drag"
import -window root "$E2E_OUT/e2e_request_during_drag_2.png"
sleep 0.5
xdotool key --clearmodifiers Return
e2e_wait_for 20 xdotool search --onlyvisible --name '^other\.dvk - DRAVEK$' >/dev/null ||
  e2e_fail "the drawing handed over was not opened after the drag"
[[ $(xdotool search --onlyvisible --name '^other\.dvk - DRAVEK$') == "$wid" ]] ||
  e2e_fail "other.dvk opened in a window other than the running one"

# What was saved: the circle moved by the whole drag, committed before the question.
want="$((bx + dx)) $((by + dy))"
[[ $(position) == "$want" ]] || e2e_fail "saved circle centred at $(position), want $want"

e2e_exit_through_menu "$wid" "$first_pid" || e2e_fail "File > Exit did not end the program"
((E2E_STATUS == 0)) || e2e_fail "the program ended with status $E2E_STATUS"
echo "PASS: the hand-over waited for the drag, asked to save it, and then opened the drawing"
