#!/usr/bin/env bash
# Usage: metainfo.sh METAINFO.xml — AppStream's own validator, pedantic and offline: any
# error, warning, info or pedantic hint fails but the two expected below. (Not --strict,
# which fails on the expected info too; the lines are checked here instead.)
source "$(dirname "$0")/lib.sh"
need appstreamcli
# Two expected: the application id has capitals (Flatpak's convention for an id, which
# AppStream takes unchanged), a pedantic hint; and AppStream 0.16 (Debian 12) does not know
# the <developer> element of 1.0, which Flathub requires, and says so at the info level.
allowed='^(P: [^ ]+: cid-contains-uppercase-letter |I: [^ ]+: unknown-tag developer$)'

status=0
output=$(appstreamcli validate --pedantic --no-net --explain "$1" 2>&1) || status=$?
echo "$output"
((status == 0)) || fail "appstreamcli validate failed ($status)"
# Issues are the lines "X: component:line: tag detail" where X is E, W, I or P.
issues=$(grep -E '^[EWIP]: ' <<<"$output" | grep -Ev "$allowed" || true)
[[ -z $issues ]] || fail "appstreamcli reports: $issues"
echo "$1: clean"
