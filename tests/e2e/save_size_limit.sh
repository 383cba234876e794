#!/usr/bin/env bash
# End-to-end: under a file size limit smaller than the drawing, Ctrl+S fails with a message
# instead of killing the program; the file on disk stays as it was and the drawing stays
# modified, so that once the limit is lifted, File > Exit still offers to save the edit.
# usage: save_size_limit.sh DRAVEK DRAVEK_CLI OUTDIR  (exit 77: xvfb-run or a tool of e2e_needs is
# missing, test skipped)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
e2e_needs xdotool import compare prlimit
e2e_setup "$@"

drawing=$HOME/drawing.dvk
shots=$E2E_OUT/save_size_limit
mkdir -p "$shots"
rm -f "$shots"/*.png "$E2E_OUT/save_size_limit.log"
E2E_LOG=$E2E_OUT/save_size_limit.log

QT_QPA_PLATFORM=offscreen "$E2E_CLI" new "$drawing" || e2e_fail "dravek-cli new failed"
# A new drawing is 202 bytes; with a line added, more.
limit=150
saved=$(cksum <"$drawing")

# Only the soft limit, so that it can be lifted again without privileges. The output goes
# through a pipe, which the limit does not reach.
prlimit --fsize="$limit": "$E2E_DRAVEK" "$drawing" > >(cat >>"$E2E_LOG") 2>&1 &
E2E_PID=$!
E2E_PIDS+=("$E2E_PID")
wid=$(e2e_window '^drawing\.dvk - DRAVEK$')
[[ -n $wid ]] || e2e_fail "no window titled 'drawing.dvk - DRAVEK'"
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove "$((X + WIDTH + 20))" "$((Y + HEIGHT + 20))"

# The window once two pictures of it in a row agree: it has painted.
settled() {
  import -window "$wid" "$shots/1-opened.png" &&
    sleep 0.5 &&
    import -window "$wid" "$shots/1-again.png" &&
    [[ $(compare -metric AE "$shots/1-opened.png" "$shots/1-again.png" null: 2>&1) == 0 ]]
}
e2e_wait_for 40 settled || e2e_fail "the window does not settle"

# Tools > Line adds a line: the edit that a failed save must not lose.
line_added() {
  xdotool windowfocus --sync "$wid" key --clearmodifiers alt+r
  sleep 0.5
  xdotool key --clearmodifiers l
  sleep 0.5
  import -window "$wid" "$shots/2-edited.png"
  [[ $(compare -metric AE "$shots/1-opened.png" "$shots/2-edited.png" null: 2>&1) != 0 ]]
}
e2e_wait_for 20 line_added || e2e_fail "Tools > Line changed nothing in the window"
xdotool key --clearmodifiers Escape 2>/dev/null || true

# The message box, titled with the program's name alone; or the program's end.
box_or_end() {
  e2e_exited "$E2E_PID" && return 0
  box=$(xdotool search --onlyvisible --name '^DRAVEK$' 2>/dev/null | head -n 1)
  [[ -n $box ]]
}
box=
xdotool windowfocus --sync "$wid" key --clearmodifiers ctrl+s
e2e_wait_for 30 box_or_end || e2e_fail "no message box after the failed save"
e2e_exited "$E2E_PID" && e2e_fail "the program died while saving"
sleep 0.5
import -window root "$E2E_OUT/e2e_save_size_limit.png"
[[ $(cksum <"$drawing") == "$saved" ]] || e2e_fail "the failed save changed the drawing on disk"
left=$(find "$HOME" -maxdepth 1 -name 'drawing.dvk?*')
[[ -z $left ]] || e2e_fail "the failed save left $left"

xdotool windowfocus --sync "$box" key --clearmodifiers Return
gone() { ! xdotool search --onlyvisible --name '^DRAVEK$' >/dev/null 2>&1; }
e2e_wait_for 20 gone || e2e_fail "the message box does not close"
kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended after the message"

# With the limit lifted, leaving asks about the unsaved edit; Yes (the default) saves it.
prlimit --pid "$E2E_PID" --fsize=unlimited: || e2e_fail "cannot lift the size limit"
xdotool windowfocus --sync "$wid" key --clearmodifiers alt+a
sleep 0.5
xdotool key --clearmodifiers r
box=
e2e_wait_for 30 box_or_end || e2e_fail "File > Exit did not ask about the unsaved edit"
e2e_exited "$E2E_PID" && e2e_fail "File > Exit ended the program without asking about the edit"
import -window root "$shots/3-question.png"
xdotool windowfocus --sync "$box" key --clearmodifiers Return
e2e_wait_exit "$E2E_PID" 20 || e2e_fail "the program did not end after saving"
((E2E_STATUS == 0)) || e2e_fail "the program ended with status $E2E_STATUS"

out=$(dump "$drawing") || e2e_fail "dravek-cli dump failed"
classes=$(sed -n '/"objects"/,$p' <<<"$out" | grep -o '"class": "[A-Za-z]*"' | tr '\n' ' ')
[[ $classes == '"class": "CLineObj" ' ]] || e2e_fail "objects in the file: ${classes:-none}"
echo "PASS: the failed save kept the file and the edit, which a later save wrote"
