# shellcheck shell=bash disable=SC2034  # E2E_ variables are read by the scripts that source it
# Shared by the end-to-end scripts: a private X server, a private home, the program's
# window, and waits that always end. Source it, then call e2e_setup "$@".

e2e_fail() {
  echo "FAIL: $*" >&2
  if [[ -n ${E2E_LOG:-} && -s $E2E_LOG ]]; then
    echo "--- program output ($E2E_LOG)" >&2
    tail -n 40 "$E2E_LOG" >&2
  fi
  exit 1
}

# Retries a command until it succeeds, for at most $1 seconds.
e2e_wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# Skips the test (exit 77) when one of the given programs is missing: each script names
# those it drives or looks at the window with (xdotool, x11-utils' xprop and xev,
# ImageMagick's import, convert and compare), before e2e_setup.
e2e_needs() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
  done
}

# Takes the arguments every end-to-end script gets: DRAVEK DRAVEK_CLI OUTDIR.
# Outside the X server: checks for the server's own tools, makes a temporary home and runs
# the calling script again inside xvfb-run, with a bound on the whole run. Inside: sets the
# program's environment and cleans up its processes on the way out.
e2e_setup() {
  (($# == 3)) || e2e_fail "usage: $0 DRAVEK DRAVEK_CLI OUTDIR"
  mkdir -p "$3"
  E2E_DRAVEK=$(realpath "$1") E2E_CLI=$(realpath "$2") E2E_OUT=$(realpath "$3")
  if [[ -z ${E2E_INNER:-} ]]; then
    # xdotool finds every window (e2e_window).
    e2e_needs xvfb-run xauth timeout xdotool
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/dravek-e2e.XXXXXX")
    trap 'rm -rf "$E2E_TMP"' EXIT
    local status=0
    E2E_INNER=1 E2E_TMP=$E2E_TMP timeout --kill-after=10 "${E2E_TIMEOUT:-150}" \
      xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@" || status=$?
    ((status != 124)) || echo "FAIL: timed out after ${E2E_TIMEOUT:-150} s" >&2
    exit "$status"
  fi

  export HOME=$E2E_TMP/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
  export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$E2E_TMP/run
  mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  export DRAVEK_NO_SHELL_REGISTRATION=1 DRAVEK_NO_SINGLE_INSTANCE=1
  # CI runs everything else offscreen; this test wants the real X server.
  export QT_QPA_PLATFORM=xcb
  E2E_PIDS=()
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}

# Starts the program in the background with the given arguments; its id goes to
# E2E_PID, its output to E2E_LOG.
e2e_start() {
  E2E_LOG=$E2E_OUT/$(basename "$0" .sh).log
  "$E2E_DRAVEK" "$@" >>"$E2E_LOG" 2>&1 &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
}

# The id of the visible window whose title matches the regular expression $1.
e2e_window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# Waits up to $2 seconds for process $1 to end and puts its status in E2E_STATUS.
e2e_wait_exit() {
  e2e_wait_for "$2" e2e_exited "$1" || return 1
  E2E_STATUS=0
  wait "$1" || E2E_STATUS=$?
}

e2e_exited() { ! kill -0 "$1" 2>/dev/null; }

# Chooses File > Exit ("Sai&r") in window $1 with the keyboard and waits up to 20 s for
# process $2 to end; its status goes to E2E_STATUS. A key that reached the window before
# its menu opened is retried.
e2e_exit_through_menu() {
  local _
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$1" key --clearmodifiers alt+a
    sleep 0.5
    xdotool key --clearmodifiers r
    e2e_wait_exit "$2" 6 && return 0
    xdotool key --clearmodifiers Escape Escape 2>/dev/null || true
  done
  return 1
}

dump() { QT_QPA_PLATFORM=offscreen "$E2E_CLI" dump "$1"; }
