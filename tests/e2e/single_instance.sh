#!/usr/bin/env bash
# End-to-end: a second start with a drawing hands it to the running program, which opens
# it in its own window, and ends at once without a window of its own. A start on another
# display does not: it gets a window there.
# usage: single_instance.sh DRAVEK DRAVEK_CLI OUTDIR  (exit 77: xvfb-run or a tool of e2e_needs is
# missing, test skipped)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
e2e_needs xdotool xprop xev import
e2e_setup "$@"
unset DRAVEK_NO_SINGLE_INSTANCE
rm -f "$E2E_OUT/single_instance.log"

for name in first second; do
  QT_QPA_PLATFORM=offscreen "$E2E_CLI" new "$HOME/$name.dvk" || e2e_fail "dravek-cli new failed"
done

e2e_start "$HOME/first.dvk"
first_pid=$E2E_PID
wid=$(e2e_window '^first\.dvk - DRAVEK$')
[[ -n $wid ]] || e2e_fail "no window titled 'first.dvk - DRAVEK'"
# Named after the user and the display.
socket=$XDG_RUNTIME_DIR/dravek-$(id -u)-${DISPLAY//[^A-Za-z0-9._-]/_}
e2e_wait_for 20 test -S "$socket" || e2e_fail "the running program does not listen on $socket"

# The start-up notification messages sent to the root window.
xev -root -event property >"$E2E_OUT/single_instance_xev.log" 2>&1 &
E2E_PIDS+=("$!")
sleep 0.5
# A relative path, as a terminal user types it, and a launcher's start-up id.
cd "$HOME"
DESKTOP_STARTUP_ID=e2e-launch-1_TIME4242 e2e_start second.dvk
second_pid=$E2E_PID
e2e_wait_exit "$second_pid" 30 || e2e_fail "the second start is still running"
((E2E_STATUS == 0)) || e2e_fail "the second start ended with status $E2E_STATUS"

e2e_wait_for 20 xdotool search --onlyvisible --name '^second\.dvk - DRAVEK$' >/dev/null ||
  e2e_fail "the running program did not open second.dvk"
[[ $(xdotool search --onlyvisible --name '^second\.dvk - DRAVEK$') == "$wid" ]] ||
  e2e_fail "second.dvk opened in a window other than the running one"
# The running window takes the second start's id, and that start's launch is ended.
[[ $(xprop -id "$wid" _NET_STARTUP_ID) == '_NET_STARTUP_ID(UTF8_STRING) = "e2e-launch-1_TIME4242"' ]] ||
  e2e_fail "the window lacks the second start's id: $(xprop -id "$wid" _NET_STARTUP_ID)"
e2e_wait_for 20 grep -q _NET_STARTUP_INFO_BEGIN "$E2E_OUT/single_instance_xev.log" ||
  e2e_fail "no start-up notification ended the second start's launch"
frames=$(xdotool search --onlyvisible --name ' - DRAVEK$' | wc -l)
((frames == 1)) || e2e_fail "$frames main windows are open, not one"
import -window root "$E2E_OUT/e2e_single_instance.png"

# The same user on another display: that start keeps running with its own window (off
# screen here) and listens on a socket of its own; the running program keeps its drawing.
DISPLAY=:4242 QT_QPA_PLATFORM=offscreen "$E2E_DRAVEK" "$HOME/first.dvk" &
other_pid=$!
E2E_PIDS+=("$other_pid")
e2e_wait_for 20 test -S "$XDG_RUNTIME_DIR/dravek-$(id -u)-_4242" ||
  e2e_fail "the start on another display does not listen on a socket of its own"
kill -0 "$other_pid" 2>/dev/null || e2e_fail "the start on another display ended"
[[ $(xdotool search --onlyvisible --name '^second\.dvk - DRAVEK$') == "$wid" ]] ||
  e2e_fail "the start on another display changed the running program's drawing"
kill "$other_pid"
wait "$other_pid" 2>/dev/null || true

e2e_exit_through_menu "$wid" "$first_pid" || e2e_fail "File > Exit did not end the program"
((E2E_STATUS == 0)) || e2e_fail "the program ended with status $E2E_STATUS"
[[ ! -e $socket ]] || e2e_fail "the program left $socket behind"
echo "PASS: the running program opened the drawing of the second start"
