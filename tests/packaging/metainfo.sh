#!/usr/bin/env bash
# Usage: metainfo.sh METAINFO.xml — AppStream's own validator, at its strictest, offline:
# any error, warning or info fails, and so does any pedantic hint but the one below.
source "$(dirname "$0")/lib.sh"
need appstreamcli
# The application id has capitals (Flatpak's convention for an id, which AppStream takes
# unchanged); its pedantic hint is the one expected.
allowed='^P: [^ ]+: cid-contains-uppercase-letter '

status=0
output=$(appstreamcli validate --strict --pedantic --no-net --explain "$1" 2>&1) || status=$?
echo "$output"
((status == 0)) || fail "appstreamcli validate --strict failed ($status)"
# Issues are the lines "X: component:line: tag detail" where X is E, W, I or P.
issues=$(grep -E '^[EWIP]: ' <<<"$output" | grep -Ev "$allowed" || true)
[[ -z $issues ]] || fail "appstreamcli reports: $issues"
echo "$1: clean"
