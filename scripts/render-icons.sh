#!/usr/bin/env bash
# Renders ui/res/pelumo.svg into the PNG sizes that are kept next to it
# (ui/res/pelumo-<size>.png). Run it after changing the SVG.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
res="$(cd "$(dirname "$0")/.." && pwd)/ui/res"
command -v rsvg-convert >/dev/null || { echo "render-icons: rsvg-convert not found (apt-get install librsvg2-bin)" >&2; exit 1; }
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$res/pelumo.svg" -o "$res/pelumo-$size.png"
done
echo "render-icons: wrote $res/pelumo-{16,24,32,48,64,128,256}.png"
