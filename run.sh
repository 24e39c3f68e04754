#!/usr/bin/env bash
# Installs what is missing, builds PELUMO and starts it in the current
# directory (where it keeps pelumo.vek).
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)"
"$src/scripts/install-deps.sh"
build="$src/build-run"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELUMO_BUILD_TESTS=OFF -DPELUMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pelumo
exe="$build/ui/pelumo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display found; starting PELUMO on a virtual X display (Xvfb)."
  exec "$src/scripts/screenshot.sh" --keep-running "$exe" "$PWD/pelumo-screenshot.png"
fi
exec "$exe"
