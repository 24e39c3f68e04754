#!/usr/bin/env bash
# test-screenshot.sh SCREENSHOT_SCRIPT PROGRAM SAMPLE_TOOL: photographs the
# program with the sample collection on a virtual display; the picture must
# be a PNG of the painted window, and the collection stays as it was.
set -euo pipefail
script=$1 program=$2 sample=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/collection"
"$sample" "$dir/collection"
before=$(sha256sum <"$dir/collection/pelumo.vek")

output=$("$script" "$program" "$dir/shot.png" "$dir/collection")
echo "$output"
grep -q "wrote $dir/shot.png" <<<"$output" || { echo "FAIL: no line naming the picture" >&2; exit 1; }
read -r format width height < <(identify -format '%m %w %h\n' "$dir/shot.png")
[ "$format" = PNG ] || { echo "FAIL: not a PNG but $format" >&2; exit 1; }
# The main window, not the whole virtual screen and not an empty speck.
if [ "$width" -lt 200 ] || [ "$height" -lt 150 ] || [ "$width" -ge 1024 ]; then
  echo "FAIL: picture of ${width}x${height} pixels" >&2
  exit 1
fi
# The picture shows more than one colour: the window was painted.
colours=$(identify -format '%k' "$dir/shot.png")
[ "$colours" -gt 2 ] || { echo "FAIL: picture has $colours colours" >&2; exit 1; }
# Showing the collection changes nothing in it.
[ "$(sha256sum <"$dir/collection/pelumo.vek")" = "$before" ] || { echo "FAIL: pelumo.vek changed" >&2; exit 1; }
echo "screenshot ok (${width}x${height})"
