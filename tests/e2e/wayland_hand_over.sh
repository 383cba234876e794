#!/usr/bin/env bash
# End-to-end under Wayland: the editor runs natively on a headless Weston, and a second start
# carrying an activation token hands its drawing over to it and ends at once. What the
# program asks of the compositor (WAYLAND_DEBUG) shows which drawing its window holds.
# usage: wayland_hand_over.sh DRAVEK DRAVEK_CLI OUTDIR  (exit 77: no Weston or no Qt Wayland
# plugin, test skipped)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
(($# == 3)) || e2e_fail "usage: $0 DRAVEK DRAVEK_CLI OUTDIR"
mkdir -p "$3"
E2E_DRAVEK=$(realpath "$1") E2E_CLI=$(realpath "$2") E2E_OUT=$(realpath "$3")

if ! command -v weston >/dev/null; then
  echo "SKIP: weston is not installed"
  exit 77
fi
qtpaths=$(command -v qtpaths6 || echo /usr/lib/qt6/bin/qtpaths6)
plugins=$("$qtpaths" --query QT_INSTALL_PLUGINS 2>/dev/null) || plugins=
if ! compgen -G "$plugins/platforms/libqwayland*.so" >/dev/null; then
  echo "SKIP: Qt's Wayland platform plugin is not installed"
  exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dravek-wayland.XXXXXX")
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export DRAVEK_NO_SHELL_REGISTRATION=1 WAYLAND_DISPLAY=wayland-e2e QT_QPA_PLATFORM=wayland
unset DRAVEK_NO_SINGLE_INSTANCE DISPLAY
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 \
  >"$E2E_OUT/wayland_weston.log" 2>&1 &
pids+=($!)
e2e_wait_for 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || e2e_fail "weston did not start"

for name in first second; do
  QT_QPA_PLATFORM=offscreen "$E2E_CLI" new "$HOME/$name.dvk" || e2e_fail "dravek-cli new failed"
done
E2E_LOG=$E2E_OUT/wayland_hand_over.log
WAYLAND_DEBUG=1 "$E2E_DRAVEK" "$HOME/first.dvk" >"$E2E_LOG" 2>&1 &
first_pid=$!
pids+=("$first_pid")
titled() { grep -qF "set_title(\"$1 - DRAVEK\")" "$E2E_LOG"; }
e2e_wait_for 30 titled first.dvk || e2e_fail "no Wayland window for first.dvk"
e2e_wait_for 20 test -S "$XDG_RUNTIME_DIR/dravek-$(id -u)-$WAYLAND_DISPLAY" ||
  e2e_fail "the running program does not listen for hand-overs"

status=0
XDG_ACTIVATION_TOKEN=e2e-token_1 timeout 30 "$E2E_DRAVEK" "$HOME/second.dvk" || status=$?
((status == 0)) || e2e_fail "the second start ended with status $status"
e2e_wait_for 30 titled second.dvk || e2e_fail "the running program did not open second.dvk"
kill -0 "$first_pid" 2>/dev/null || e2e_fail "the running program ended"
echo "PASS: under Wayland the running program opened the drawing handed over"
