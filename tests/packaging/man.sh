#!/usr/bin/env bash
# Usage: man.sh PAGE.1... — each page formats with no warning from groff, mandoc or man.
source "$(dirname "$0")/lib.sh"
need groff man
status=0
for page in "$@"; do
  warnings=$(groff -ww -z -man "$page" 2>&1)
  if command -v mandoc >/dev/null; then
    warnings+=$(mandoc -T lint -W warning "$page" 2>&1)
  fi
  warnings+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page: $warnings" >&2
    status=1
  else
    echo "$page: clean"
  fi
done
exit $status
