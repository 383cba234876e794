#!/usr/bin/env bash
# Usage: desktop.sh ENTRY.desktop — no error, warning or hint from desktop-file-validate.
source "$(dirname "$0")/lib.sh"
need desktop-file-validate
output=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate failed: $output"
[[ -z $output ]] || fail "desktop-file-validate reports: $output"
echo "$1: clean"
