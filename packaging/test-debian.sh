#!/usr/bin/env bash
# test-debian.sh SOURCE_DIR OUT_DIR STAGE: the Debian packages as a
# distribution builds and checks them, one stage per call.
#
#   build         scripts/package.sh into OUT_DIR/a (dpkg-buildpackage -us -uc)
#   lintian       lintian on the .changes (source and binary): no error, no warning
#   contents      the files where the desktop entry, the metadata and the
#                 program expect them; the manual pages render; documents
#                 compressed without names or times; apt can meet every
#                 relation; the unpacked program creates its data file
#   autopkgtest   debian/tests on the package installed on this machine
#                 (autopkgtest -- null), which is removed again afterwards
#   reproducible  a second build from another path, later, in another time
#                 zone and with another umask, gives the same .deb bytes
set -euo pipefail
src=$1 out=$2 stage=$3

fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
first="$out/a"
deb="$first/pelumo_${version}_${arch}.deb"
changes="$first/pelumo_${version}_${arch}.changes"
need_build() { [ -f "$deb" ] && [ -f "$changes" ] || fail "no package in $first (the build stage failed)"; }

case "$stage" in
build)
  rm -rf "$first"
  mkdir -p "$first"
  "$src/scripts/package.sh" "$first" >"$out/build-a.log" 2>&1 || {
    tail -n 60 "$out/build-a.log" >&2
    fail "scripts/package.sh failed (log: $out/build-a.log)"
  }
  for f in "$deb" "$changes" "$first/pelumo_${version}.dsc" "$first/pelumo_${version}.tar.xz"; do
    [ -f "$f" ] || fail "the build made no $(basename "$f")"
  done
  echo "built $deb"
  ;;

lintian)
  need_build
  command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh installs it)"
  status=0
  lintian --fail-on error,warning -I "$changes" >"$out/lintian.log" 2>&1 || status=$?
  cat "$out/lintian.log"
  [ "$status" -eq 0 ] || fail "lintian reports errors or warnings (exit status $status)"
  echo "lintian ok"
  ;;

contents)
  need_build
  for tool in dpkg-deb man apt-get; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -qw -- fonts-ipafont-gothic <<<"$depends" || fail "Depends lacks fonts-ipafont-gothic: $depends"
  grep -qw -- libqt6widgets6 <<<"$depends" || fail "Depends lacks the Qt libraries: $depends"

  dpkg-deb -c "$deb" | awk '{print $6}' >"$out/contents"
  grep -q 'qt6-base-abi (= [0-9]' <<<"$depends" || fail "Depends lacks the Qt ABI the window is built for: $depends"
  for path in ./usr/bin/pelumo ./usr/bin/pelumo-cli ./usr/bin/pelumo-pick ./usr/libexec/pelumo/pelumo-clipkeep \
              ./usr/share/man/man1/pelumo.1.gz ./usr/share/man/man1/pelumo-cli.1.gz ./usr/share/man/man1/pelumo-pick.1.gz \
              ./usr/share/bash-completion/completions/pelumo-cli ./usr/share/zsh/vendor-completions/_pelumo-cli \
              ./usr/share/fish/vendor_completions.d/pelumo-cli.fish \
              ./usr/share/doc/pelumo/copyright ./usr/share/doc/pelumo/changelog.gz; do
    grep -qxF "$path" "$out/contents" || fail "the package lacks $path"
  done
  # Everything under /usr, nothing from a build tree, no second licence.
  if grep -vE '^\./($|usr/)' "$out/contents"; then fail "the package installs outside /usr"; fi
  if grep -E '/(LICENSE|lintian)' "$out/contents"; then fail "the package holds a file it should not"; fi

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
  for size in 16 24 32 48 64 128 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png" ] || fail "no ${size}x${size} icon $icon_name.png"
  done
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "no scalable icon $icon_name.svg"
  shopt -s nullglob
  metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
  [ ${#metainfo[@]} -eq 1 ] || fail "expected one metainfo file"
  grep -q "<launchable type=\"desktop-id\">pelumo.desktop</launchable>" "${metainfo[0]}" || fail "metainfo does not launch pelumo.desktop"
  grep -q "<release version=\"$version\"" "${metainfo[0]}" || fail "metainfo names no release $version"
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")
  [ "$(basename "${metainfo[0]}")" = "$id.metainfo.xml" ] || fail "metainfo file name does not match its id $id"

  # Every manual page renders without a warning from groff and has its
  # sections.
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/man.txt" 2>"$work/man.err" \
      || fail "man -l $name failed: $(cat "$work/man.err")"
    [ ! -s "$work/man.err" ] || fail "man -l $name warns: $(cat "$work/man.err")"
    grep -q "^NAME" "$work/man.txt" && grep -q "$name - " "$work/man.txt" || fail "$name(1) has no NAME line"
    for section in SYNOPSIS "EXIT STATUS" "SEE ALSO"; do
      grep -q "^$section" "$work/man.txt" || fail "$name(1) has no $section section"
    done
  done

  # Compressed documents carry no file name and no time stamp.
  for gz in "$root"/usr/share/man/man1/*.gz "$root/usr/share/doc/pelumo/changelog.gz"; do
    header=$(od -An -tx1 -N8 "$gz" | tr -d ' \n')
    flags=${header:6:2} mtime=${header:8:8}
    [ $((16#$flags & 8)) -eq 0 ] || fail "$(basename "$gz") stores a file name"
    [ "$mtime" = 00000000 ] || fail "$(basename "$gz") stores a time stamp"
  done

  copyright="$root/usr/share/doc/pelumo/copyright"
  head -n1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    || fail "copyright is not in the machine-readable format"
  grep -q '^Files: \*$' "$copyright" || fail "copyright has no paragraph for all files"
  grep -q '^License: Expat$' "$copyright" || fail "copyright does not name the Expat (MIT) licence"

  # Every relation can be met from what apt knows (a simulation).
  apt-get -o DPkg::Lock::Timeout=600 install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log" >&2; fail "apt cannot satisfy the package's dependencies"; }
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

  # The unpacked program starts in an empty folder and creates its data
  # file; its clipboard keeper is where it looks for it.
  [ -x "$(dirname "$exe")/../libexec/pelumo/pelumo-clipkeep" ] || fail "no clipboard keeper beside the program"
  (cd "$work" && QT_QPA_PLATFORM=offscreen exec "$exe") &
  pid=$!
  for _ in $(seq 100); do
    [ -s "$work/pelumo.vek" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -f "$work/pelumo.vek" ] || fail "the program made no pelumo.vek"
  head -c 3 "$work/pelumo.vek" | grep -q '^VEK$' || fail "pelumo.vek is not a VEK file"
  echo "contents ok"
  ;;

autopkgtest)
  need_build
  command -v autopkgtest >/dev/null || fail "autopkgtest is not installed (scripts/install-deps.sh installs it)"
  [ "$(id -u)" -eq 0 ] || fail "autopkgtest -- null installs the package on this machine and needs root"
  installed_before=$(dpkg-query -W -f='${Status}' pelumo 2>/dev/null || true)
  rm -rf "$out/autopkgtest"
  status=0
  autopkgtest --output-dir "$out/autopkgtest" "$changes" -- null >"$out/autopkgtest.log" 2>&1 || status=$?
  if [[ "$installed_before" != *"install ok installed"* ]]; then
    # autopkgtest-satdep is what autopkgtest installs for a test's
    # dependencies; it is left behind when a test run breaks off.
    dpkg --purge autopkgtest-satdep pelumo >/dev/null 2>&1 || true
  fi
  tail -n 30 "$out/autopkgtest.log"
  [ "$status" -eq 0 ] || fail "autopkgtest failed (exit status $status)"
  for t in cli window; do
    grep -Eq "^$t +PASS" "$out/autopkgtest/summary" || fail "the autopkgtest $t did not pass"
  done
  echo "autopkgtest ok"
  ;;

reproducible)
  need_build
  # Another path of another length, at least a second later, in another
  # time zone and under another umask.
  second="$out/second-build-from-elsewhere"
  rm -rf "$second"
  mkdir -p "$second"
  sleep 1
  (umask 0027 && TZ=Asia/Tokyo LC_ALL=C.UTF-8 "$src/scripts/package.sh" "$second") >"$out/build-b.log" 2>&1 || {
    tail -n 60 "$out/build-b.log" >&2
    fail "the second build failed (log: $out/build-b.log)"
  }
  other="$second/pelumo_${version}_${arch}.deb"
  if ! cmp "$deb" "$other"; then
    for d in "$deb" "$other"; do dpkg-deb -c "$d" | sed 's/  */ /g' >"$d.list"; done
    diff "$deb.list" "$other.list" >&2 || true
    fail "two builds gave different packages"
  fi
  for f in "$first"/pelumo_"${version}".tar.xz "$first"/pelumo-dbgsym_*; do
    cmp "$f" "$second/$(basename "$f")" || fail "two builds gave different $(basename "$f")"
  done
  echo "reproducible: $(sha256sum <"$deb" | cut -c1-16) twice"
  ;;

*)
  fail "unknown stage $stage"
  ;;
esac
