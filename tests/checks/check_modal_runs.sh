#!/usr/bin/env bash
# Fails when program code runs a dialog, a menu or the event loop other than through
# CModalRunner (view/ModalRunner.cpp), which counts each such loop as one of ours so that
# nothing replaces the drawing under it. The main loop of app/main.cpp is the one exception.
set -euo pipefail
root=${1:?usage: check_modal_runs.sh SOURCE_DIR}
cd "$root"

# A call that runs a loop: exec/popup on a dialog or menu, processEvents, a nested
# QEventLoop, and Qt's static dialogs, which exec one of their own.
pattern='(\.|->)(exec|popup)[[:space:]]*\(|processEvents[[:space:]]*\(|QEventLoop|QMessageBox::(about|aboutQt|critical|information|question|warning)[[:space:]]*\(|Q(File|Input|Color|Font)Dialog::get'

found=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" \
          framework archive res graphics document view app cli |
        grep -vE '^view/ModalRunner\.cpp:' |
        grep -vE '^app/main\.cpp:[0-9]+:[[:space:]]*return application\.exec\(\);$' || true)
if [[ -n $found ]]; then
  echo "$found" >&2
  echo "the lines above run a loop other than through CModalRunner" >&2
  exit 1
fi
