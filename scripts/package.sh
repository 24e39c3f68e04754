#!/usr/bin/env bash
# Builds PELUMO's Debian source and binary packages the Debian way: the
# tree's files (what git tracks, with the changes not yet committed, and no
# build folders) are copied to OUT_DIR/pelumo-VERSION, and
# dpkg-buildpackage -us -uc builds there from debian/ with debhelper.
# OUT_DIR (default build-package) then holds pelumo_VERSION.dsc, the
# source tarball, pelumo_VERSION_ARCH.deb, its debug symbols and the
# .changes file, whose path is printed last.
set -euo pipefail
# The folders of the copied tree go into the source package with the
# permissions they are made with: the same ones under any umask.
umask 022
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
out="${1:-$src/build-package}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
tree="$out/pelumo-$version"
rm -rf "$tree" "$out"/pelumo_"$version"[._]* "$out"/pelumo-dbgsym_"$version"_*
mkdir -p "$tree"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked and new files as they are in the working tree; a tracked file
  # deleted there is left out.
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
     tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  (cd "$src" && tar --exclude='./build*' --exclude=./pelumo.vek -cf - .) | tar -xf - -C "$tree"
fi

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc)
changes="$out/pelumo_${version}_${arch}.changes"
[ -f "$changes" ] || { echo "package.sh: dpkg-buildpackage wrote no $changes" >&2; exit 1; }
echo "package.sh: wrote $out/pelumo_${version}_${arch}.deb"
echo "$changes"
