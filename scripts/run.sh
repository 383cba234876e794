#!/usr/bin/env bash
# Usage: scripts/run.sh [FILE.dvk]
# Installs what is missing, builds the editor into build/ (or $DRAVEK_BUILD_DIR) and
# opens it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${DRAVEK_BUILD_DIR:-build}
[[ $build_dir == /* ]] || build_dir=$root/$build_dir

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEK_WERROR=ON
if ! ninja -C "$build_dir" -t query dravek >/dev/null 2>&1; then
  echo "The editor's main window is not built yet."
  exit 0
fi
# Only the editor: the tests are scripts/test.sh's business.
cmake --build "$build_dir" -j "$(nproc)" --target dravek

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "run.sh: no display (DISPLAY is not set); try: xvfb-run -a $0 $*" >&2
  exit 1
fi
exec "$build_dir/app/dravek" "$@"
