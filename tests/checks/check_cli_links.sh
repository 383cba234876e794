#!/usr/bin/env bash
# Fails when the headless tool needs any library of the toolkit or of a display: Qt, X11,
# xcb, EGL, GL, Wayland, fontconfig, freetype or D-Bus. The file managers run it for every
# drawing they show, and what it loads is what each run pays for.
set -euo pipefail
tool=${1:?usage: check_cli_links.sh PATH_TO_DRAVEK_CLI}
needed=$(objdump -p "$tool" | awk '$1 == "NEEDED" { print $2 }')
loaded=$(ldd "$tool" | awk '{ print $1 }')
bad=$(printf '%s\n%s\n' "$needed" "$loaded" |
      grep -E '^lib(Qt|X|xcb|EGL|GL|OpenGL|wayland|fontconfig|freetype|dbus|glib|gobject|icu)' |
      sort -u || true)
if [[ -n $bad ]]; then
  echo "$tool needs:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "$tool needs only:" $needed
