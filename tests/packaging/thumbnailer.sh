#!/usr/bin/env bash
# Usage: thumbnailer.sh FILE.thumbnailer CLI_DIR SAMPLE.dvk
# Runs the thumbnailer's Exec line as a file manager does, with %s, %i and %o substituted
# and the tool found on PATH, and checks the PNG it leaves.
source "$(dirname "$0")/lib.sh"
need identify
thumbnailer=$1 cli_dir=$2 sample=$3

grep -qx 'MimeType=application/x-dravek;' "$thumbnailer" || fail "no MimeType line"
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
[[ -n $exec_line ]] || fail "no Exec line"
size=128 out="$scratch/thumb dir/out.png"
mkdir -p "$scratch/thumb dir"
# Each field code is one argument, whatever spaces the path holds.
args=()
for word in $exec_line; do
  case $word in
    %s) args+=("$size") ;;
    %i) args+=("$sample") ;;
    %o) args+=("$out") ;;
    %u) args+=("file://$sample") ;;
    *) args+=("$word") ;;
  esac
done
PATH=$cli_dir:$PATH "${args[@]}"

[[ $(identify -format '%m %wx%h' "$out") == "PNG ${size}x${size}" ]] ||
  fail "thumbnail is $(identify -format '%m %wx%h' "$out")"
# The sample's blue rectangle covers 100..399 x 100..299 of the canvas; its middle is
# pixel (32, 25) at 128 px. The canvas' corner is its white background.
pixel() { identify -format "%[pixel:p{$1,$2}]" "$out"; }
[[ $(pixel 32 25) == "srgb(0,0,255)" || $(pixel 32 25) == blue ]] || fail "(32,25) is $(pixel 32 25)"
[[ $(pixel 1 1) == "srgb(255,255,255)" || $(pixel 1 1) == white ]] || fail "(1,1) is $(pixel 1 1)"
echo "thumbnail ${size}x${size} ok"
