#!/usr/bin/env bash
# Builds PELUMO in Release and makes its Debian package,
# build-package/pelumo_<version>-<revision>_<arch>.deb, through CPack.
# An argument names another build directory.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
build="${1:-$src/build-package}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DPELUMO_BUILD_TESTS=OFF -DPELUMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target pelumo
rm -f "$build"/pelumo_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pelumo_*.deb)
echo "package.sh: wrote $deb"
