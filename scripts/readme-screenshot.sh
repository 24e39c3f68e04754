#!/usr/bin/env bash
# Makes docs/screenshot.png: builds PELUMO and the sample collection tool,
# fills a temporary folder with the sample collection and takes a picture
# of the program's window there on a virtual X display.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
build="$src/build-screenshot"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DPELUMO_BUILD_TESTS=OFF -DPELUMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target pelumo pelumo_sample
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$build/packaging/pelumo_sample" "$folder"
"$src/scripts/screenshot.sh" "$build/ui/pelumo" "$src/docs/screenshot.png" "$folder"
