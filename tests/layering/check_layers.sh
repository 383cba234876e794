#!/usr/bin/env bash
# Fails when a source file includes a header of a folder above its own.
# The folders are the layers, bottom-up:
#   framework <- archive <- (res) <- graphics <- document <- view <- app, and cli beside app.
# A quoted include must name a header of the file's own folder or of a folder below it.
set -euo pipefail
root=${1:?usage: check_layers.sh SOURCE_DIR}
cd "$root"

declare -A allowed=(
  [framework]="framework"
  [archive]="archive framework"
  [res]="res framework"
  [graphics]="graphics archive res framework"
  [document]="document graphics archive res framework"
  [view]="view document graphics archive res framework"
  [app]="app view document graphics archive res framework"
  [cli]="cli document graphics archive res framework"
)

# Which folder owns each header name (headers are included by bare name or by a path
# below their folder).
declare -A owner=()
for layer in "${!allowed[@]}"; do
  while IFS= read -r header; do
    owner[${header#"$layer"/}]=$layer
  done < <(find "$layer" -name '*.h' -print)
done

status=0
for layer in "${!allowed[@]}"; do
  while IFS= read -r file; do
    while IFS= read -r name; do
      home=${owner[$name]:-}
      if [[ -z $home ]]; then
        # A header of the file's own subfolder, included relative to it.
        rel="$(dirname "${file#"$layer"/}")/$name"
        home=${owner[${rel#./}]:-}
      fi
      [[ -z $home ]] && continue   # a system or Qt header
      if [[ " ${allowed[$layer]} " != *" $home "* ]]; then
        echo "$file includes $name from $home/, a layer above $layer/" >&2
        status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$layer" \( -name '*.h' -o -name '*.cpp' \) -print)
done

# No file of the model or its drawing may need a window system.
if grep -rlE '#[[:space:]]*include[[:space:]]*<(QtWidgets/|Q(Widget|Application|MainWindow|Dialog|MessageBox|FileDialog|Menu|Action)\b)' \
    framework archive graphics document cli 2>/dev/null; then
  echo "the files above include a Qt Widgets header" >&2
  status=1
fi
exit $status
