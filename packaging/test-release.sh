#!/usr/bin/env bash
# test-release.sh SOURCE_DIR OUT_DIR: makes the Debian package as a release
# is made (scripts/package.sh, a Release build of its own in OUT_DIR) and
# checks it as a distribution would: lintian reports no error and no
# warning, the package holds its manual page, copyright file and changelog,
# the manual page renders, and apt can satisfy what the package depends on.
set -euo pipefail
src=$1 out=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in lintian dpkg-deb man apt-get; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

rm -rf "$out"
mkdir -p "$out"
"$src/scripts/package.sh" "$out/build" >"$out/package.log" 2>&1 || {
  cat "$out/package.log" >&2
  fail "scripts/package.sh failed"
}
shopt -s nullglob
debs=("$out"/build/pelumo_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "scripts/package.sh made ${#debs[@]} packages in $out/build"
deb=${debs[0]}
echo "package: $deb"

# lintian: the exit status counts errors and warnings only; informational
# tags are printed for the log.
status=0
lintian --fail-on error,warning -I "$deb" >"$out/lintian.log" 2>&1 || status=$?
cat "$out/lintian.log"
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings (exit status $status)"

# What dpkg -L will list once installed.
dpkg-deb -c "$deb" | awk '{print $6}' >"$out/contents"
for path in ./usr/bin/pelumo ./usr/share/man/man1/pelumo.1.gz ./usr/bin/pelumo-cli ./usr/share/man/man1/pelumo-cli.1.gz \
            ./usr/share/doc/pelumo/copyright ./usr/share/doc/pelumo/changelog.Debian.gz; do
  grep -qxF "$path" "$out/contents" || fail "the package lacks $path"
done

root="$out/root"
dpkg-deb -x "$deb" "$root"

# The manual page renders without a warning from groff and says what the
# program is.
page="$root/usr/share/man/man1/pelumo.1.gz"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$out/man.txt" 2>"$out/man.err" \
  || fail "man -l failed: $(cat "$out/man.err")"
[ ! -s "$out/man.err" ] || fail "man -l warns: $(cat "$out/man.err")"
grep -q "pelumo - keep short texts" "$out/man.txt" || fail "the manual page has no NAME line"
for section in SYNOPSIS KEYS "EXIT STATUS" "SEE ALSO"; do
  grep -q "^$section" "$out/man.txt" || fail "the manual page has no $section section"
done

# Compressed documents carry no file name and no time stamp, so that the
# same sources give the same package bytes.
for gz in "$page" "$root/usr/share/doc/pelumo/changelog.Debian.gz"; do
  header=$(od -An -tx1 -N8 "$gz" | tr -d ' \n')
  flags=${header:6:2} mtime=${header:8:8}
  [ $((16#$flags & 8)) -eq 0 ] || fail "$(basename "$gz") stores a file name"
  [ "$mtime" = 00000000 ] || fail "$(basename "$gz") stores a time stamp"
done

# The machine-readable copyright file names the licence of every file.
copyright="$root/usr/share/doc/pelumo/copyright"
head -n1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  || fail "copyright is not in the machine-readable format"
grep -q '^Files: \*$' "$copyright" || fail "copyright has no paragraph for all files"
grep -q '^License: Expat$' "$copyright" || fail "copyright does not name the Expat (MIT) licence"

# Every relation can be met from what apt knows (a simulation: nothing is
# installed). A package name that this release of the distribution does
# not have fails here.
apt-get -o DPkg::Lock::Timeout=600 install --simulate --no-install-recommends "$deb" >"$out/apt.log" 2>&1 \
  || { cat "$out/apt.log" >&2; fail "apt cannot satisfy the package's dependencies"; }
recommends=$(dpkg-deb -f "$deb" Recommends)
IFS=',' read -ra wanted <<<"$recommends"
for alternatives in "${wanted[@]}"; do
  found=""
  IFS='|' read -ra names <<<"$alternatives"
  for name in "${names[@]}"; do
    name=$(echo "$name" | sed 's/(.*)//; s/[[:space:]]//g')
    if apt-cache show "$name" >/dev/null 2>&1; then found=$name; break; fi
  done
  [ -n "$found" ] || fail "no package of the recommendation '$alternatives' is known to apt"
done
echo "release package ok"
