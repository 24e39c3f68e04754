#!/usr/bin/env bash
# test-deb.sh BUILD_DIR OUT_DIR PROGRAM: builds the Debian package of
# BUILD_DIR with cpack into OUT_DIR, unpacks it into a temporary root, checks
# that the files sit where the desktop entry and the metadata say, and starts
# the unpacked program headless in an empty folder, where it must create its
# data file.
set -euo pipefail
build=$1 out=$2 program=$3

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$program" ] || fail "the program $program was not built"

rm -rf "$out"
mkdir -p "$out"
# The package is made from the tree as it is built. With a Makefile build
# tree cpack would first bring the whole tree up to date (its "preinstall"
# step); naming the Ninja generator, which has no such step, leaves that
# out. The library dependencies that dpkg-shlibdeps adds take it several
# seconds to work out and are not what is checked here, so it is left out
# too.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" \
  -D CPACK_CMAKE_GENERATOR=Ninja -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF \
  >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  echo "cpack failed" >&2
  exit 1
}
shopt -s nullglob
debs=("$out"/pelumo_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} pelumo_*.deb in $out"
deb=${debs[0]}
echo "package: $deb"

# Control fields: the file name, and the Japanese font that no linked
# library names.
[[ $(basename "$deb") =~ ^pelumo_[0-9][^_]*_[a-z0-9]+\.deb$ ]] || fail "file name $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
grep -qw -- fonts-ipafont-gothic <<<"$depends" || fail "Depends lacks fonts-ipafont-gothic: $depends"

root=$(mktemp -d)
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$root" "$work"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$root"

desktop=$root/usr/share/applications/pelumo.desktop
[ -f "$desktop" ] || fail "no desktop entry at /usr/share/applications/pelumo.desktop"
field() { sed -n "s/^$1=//p" "$desktop" | head -n1; }
exec_name=$(field Exec)
icon_name=$(field Icon)
exe=$root/usr/bin/${exec_name%% *}
[ -x "$exe" ] || fail "Exec=$exec_name is not an executable in /usr/bin"
# The clipboard keeper, where the program looks for it: ../libexec/pelumo.
[ -x "$(dirname "$exe")/../libexec/pelumo/pelumo-clipkeep" ] || fail "no clipboard keeper at /usr/libexec/pelumo/pelumo-clipkeep"
for size in 16 24 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png" ] || fail "no ${size}x${size} icon $icon_name.png"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "no scalable icon $icon_name.svg"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] || fail "expected one metainfo file"
grep -q "<launchable type=\"desktop-id\">pelumo.desktop</launchable>" "${metainfo[0]}" || fail "metainfo does not launch pelumo.desktop"
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")
[ "$(basename "${metainfo[0]}")" = "$id.metainfo.xml" ] || fail "metainfo file name does not match its id $id"

# The unpacked program starts in an empty folder and creates its data file.
(cd "$work" && QT_QPA_PLATFORM=offscreen exec "$exe") &
pid=$!
for _ in $(seq 50); do
  [ -s "$work/pelumo.vek" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -f "$work/pelumo.vek" ] || fail "the program made no pelumo.vek"
head -c 3 "$work/pelumo.vek" | grep -q '^VEK$' || fail "pelumo.vek is not a VEK file"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended on its own right after starting"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
echo "package ok"
