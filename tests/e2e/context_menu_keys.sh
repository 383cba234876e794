#!/usr/bin/env bash
# End-to-end: the Menu key and Shift+F10, pressed on a real X server, open the selection's
# context menu at the selection, and its items act on it; with nothing selected they open
# nothing.
# usage: context_menu_keys.sh DRAVEK DRAVEK_CLI OUTDIR  (exit 77: xvfb-run or a tool of e2e_needs is
# missing, test skipped)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
e2e_needs xdotool import
e2e_setup "$@"
drawing=$HOME/keys.dvk
rm -f "$E2E_OUT/context_menu_keys.log"

QT_QPA_PLATFORM=offscreen "$E2E_CLI" new "$drawing" || e2e_fail "dravek-cli new failed"
e2e_start "$drawing"
wid=$(e2e_window '^keys\.dvk - DRAVEK$')
[[ -n $wid ]] || e2e_fail "no window titled 'keys.dvk - DRAVEK'"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT

# A line, then a circle over it, which stays selected: Tools > Line, Tools > Circle.
for mnemonic in l c; do
  xdotool windowfocus --sync "$wid" key --clearmodifiers alt+r
  sleep 0.5
  xdotool key --clearmodifiers "$mnemonic"
  sleep 0.3
done

# The program's visible windows other than its main window: an open popup menu.
popup() { xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | grep -vx "$wid" | head -n 1; }
classes() { dump "$drawing" | sed -n '/"objects"/,$p' | grep -o '"class": "[A-Za-z]*"' | cut -d'"' -f4 | tr '\n' ' '; }
# Saving replaces the file, so its inode tells a write even of the same bytes.
save() {
  local before
  before=$(stat -c %i "$drawing")
  xdotool windowfocus --sync "$wid" key --clearmodifiers ctrl+s
  changed() { [[ $(stat -c %i "$drawing") != "$before" ]]; }
  e2e_wait_for 20 changed || e2e_fail "Ctrl+S did not write the drawing"
}

# Each key opens the circle's menu, and its one enabled move item is taken: with the circle on
# top, "Move para baixo", the second item; then, with it at the bottom, "Move para o topo".
# Down passes over disabled items too.
step=0
for key in Menu shift+F10; do
  step=$((step + 1))
  downs=$([[ $key == Menu ]] && echo "Down Down" || echo "Down")
  if [[ $key != Menu ]]; then
    # Restacking leaves the drawing unmodified, and Save is offered only for a modified one:
    # the circle takes the first colour of the Colours menu (Tools, then one menu right).
    xdotool windowfocus --sync "$wid" key --clearmodifiers alt+r
    sleep 0.5
    xdotool key --clearmodifiers Right
    sleep 0.3
    xdotool key --clearmodifiers Return
    sleep 0.5
  fi
  xdotool windowfocus --sync "$wid" key --clearmodifiers "$key"
  e2e_wait_for 20 popup >/dev/null || e2e_fail "$key opened no menu"
  menu=$(popup)
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  # At the circle, near the canvas' top-left corner, not in the middle of the window.
  ((X >= wx && Y >= wy && X < wx + ww / 3 && Y < wy + wh / 3)) ||
    e2e_fail "$key opened the menu at $X,$Y, away from the selection"
  import -window root "$E2E_OUT/e2e_context_menu_keys_$step.png"
  # A menu just mapped may not have the keyboard yet.
  sleep 0.5
  # shellcheck disable=SC2086  # one key a word
  xdotool key --clearmodifiers $downs Return
  no_popup() { [[ -z $(popup) ]]; }
  e2e_wait_for 20 no_popup || e2e_fail "the menu of $key did not close"
  # The chosen command runs once the menu's loop has returned.
  sleep 0.5
  save
  want=$([[ $key == Menu ]] && echo "CLineObj CCircleObj " || echo "CCircleObj CLineObj ")
  [[ $(classes) == "$want" ]] || e2e_fail "after $key: objects are $(classes), want $want"
done

# Nothing selected (a click on empty canvas): neither key opens a menu.
xdotool mousemove "$((wx + ww / 2))" "$((wy + wh / 2))" click 1
sleep 0.3
for key in Menu shift+F10; do
  xdotool windowfocus --sync "$wid" key --clearmodifiers "$key"
  # Long enough for a menu that would open to show; nothing may.
  sleep 1
  [[ -z $(popup) ]] || e2e_fail "$key opened a menu with nothing selected"
done

e2e_exit_through_menu "$wid" "$E2E_PID" || e2e_fail "File > Exit did not end the program"
((E2E_STATUS == 0)) || e2e_fail "the program ended with status $E2E_STATUS"
echo "PASS: Menu and Shift+F10 open the selection's menu at it, and nothing without one"
