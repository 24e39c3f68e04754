#!/usr/bin/env bash
# Renders ui/res/pelumo.svg into the PNG sizes that are kept next to it
# (ui/res/pelumo-<size>.png). Run it after changing the SVG.
# Uses rsvg-convert (Debian package librsvg2-bin), installed when missing.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh" librsvg2-bin
res="$src/ui/res"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$res/pelumo.svg" -o "$res/pelumo-$size.png"
done
echo "render-icons: wrote $res/pelumo-{16,24,32,48,64,128,256}.png"
