#!/usr/bin/env bash
# Usage: mime_magic.sh MIME_PACKAGE.xml SAMPLE.dvk
# Installs the MIME package into a private XDG data dir under its installed name and asks
# GIO what files are: a drawing without its extension is known by its first bytes, the name
# wins over foreign content, and other data is not taken for a drawing; a drawing's icon is
# the one installed under the application id.
source "$(dirname "$0")/lib.sh"
need update-mime-database gio
package=$1 sample=$2

export XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/none
mkdir -p "$XDG_DATA_HOME/mime/packages"
cp "$package" "$XDG_DATA_HOME/mime/packages/org.dravek.Dravek.xml"
update-mime-database "$XDG_DATA_HOME/mime"

type_of() {
  gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}

cp "$sample" "$scratch/drawing"
printf 'plain text, nothing more\n' >"$scratch/notes"
printf 'plain text, nothing more\n' >"$scratch/notes.dvk"
# The record of the first class but for its name's length.
printf '\377\377\001\000\011\000CCircleObj' >"$scratch/near-miss"
status=0
while read -r file expected; do
  actual=$(type_of "$scratch/$file")
  if [[ $actual == "$expected" ]]; then
    echo "ok: $file is $actual"
  else
    echo "FAIL: $file is $actual, not $expected" >&2
    status=1
  fi
done <<'CASES'
drawing application/x-dravek
notes.dvk application/x-dravek
notes text/plain
near-miss application/octet-stream
CASES

# "org.dravek.Dravek.application-x-dravek, application-x-dravek, image-x-generic, …"
icons=$(gio info -a standard::icon "$scratch/notes.dvk" | sed -n 's/^ *standard::icon: //p')
if [[ $icons == org.dravek.Dravek.application-x-dravek,* ]]; then
  echo "ok: a drawing's icons are $icons"
else
  echo "FAIL: a drawing's icons are '$icons', not org.dravek.Dravek.application-x-dravek first" >&2
  status=1
fi
exit $status
