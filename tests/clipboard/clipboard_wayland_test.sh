#!/usr/bin/env bash
# clipboard_wayland_test.sh EXE MAKE_COLLECTION
#
# Copy, close, paste on Wayland: a headless sway, the real program as a
# native Wayland client, keys from a virtual keyboard (wtype). The program
# copies a word's body, is ended with Escape, and wl-paste must then still
# get the text, from a keeper that ends as soon as another program copies.
#
# sway refuses to run as root; run as root (as CI does), the test starts it
# as the user nobody in a folder of its own. The program and the tools
# connect to its socket by path.
set -uo pipefail

exe=${1:?usage: $0 EXE MAKE_COLLECTION}
make_collection=${2:?}
wait_s=10

sway_logs="app sway"
. "$(cd "$(dirname "$0")" && pwd)/../../scripts/sway-lib.sh"
need_tools sway swaymsg wtype wl-paste wl-copy setpriv

here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
tag="run-$$-$RANDOM"
. "$here/tagged.sh"
sway_pid="" app_pid="" holder_pid=""

cleanup() {
  trap - EXIT INT TERM
  stop_ours
  sway_stop "$holder_pid"
  sway_stop "$app_pid"
  sway_stop "$sway_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

sway_start


# copy_and_end INDEX [EXE]: starts the program (or EXE), copies word INDEX
# (from 0) with the copy button, confirms and ends the program with Escape.
copy_and_end() {
  local index=$1 program=${2:-$exe} moves=() i start
  (cd "$home" && exec env PELUMO_CLIP_TEST="$tag" "$program") >>"$tmp/app.log" 2>&1 &
  app_pid=$!
  appears PELUMO
  for ((i = 0; i < index; i++)); do moves+=(Down); done
  # From 閉じる, nine tabs reach the copy button.
  keys "${moves[@]}" Tab Tab Tab Tab Tab Tab Tab Tab Tab space
  appears 確認
  keys Return
  disappears 確認
  start=$(now_ms)
  keys Escape
  for i in $(seq 1 $((wait_s * 100))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.01
  done
  took_ms=$(($(now_ms) - start))
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within ${wait_s}s of Escape"
  wait "$app_pid"
  rc=$?
  app_pid=""
  [ "$rc" -eq 0 ] || fail "the program ended with exit code $rc"
  echo "  word $index: ended ${took_ms} ms after Escape (the keystroke included)"
}

body_a=$'お世話になっております。\n引き続きよろしくお願いいたします。'
body_b=取り急ぎご連絡まで。
home="$tmp/home"
mkdir "$home"
"$make_collection" "$home" "$body_a" "$body_b" || fail "could not write the test collection"

copy_and_end 0
[ "$(pasted)" = "$body_a" ] || fail "after the end wl-paste gives \"$(pasted)\", expected \"$body_a\""
types=$(timeout "$wait_s" wl-paste -l 2>/dev/null)
grep -qx 'text/plain;charset=utf-8' <<<"$types" || fail "the kept text is not offered as text/plain;charset=utf-8: $types"
[ "$(ours | wc -l)" -eq 1 ] || fail "expected one keeper, found: $(described $(ours))"

copy_and_end 1
[ "$(pasted)" = "$body_b" ] || fail "after the second run wl-paste gives \"$(pasted)\", expected \"$body_b\""
[ "$(ours | wc -l)" -eq 1 ] || fail "expected the second keeper alone, found: $(described $(ours))"

printf '%s' "ほかのプログラム" | wl-copy --foreground >/dev/null 2>&1 &
holder_pid=$!
none_of_ours "after another program copied"
[ "$(pasted)" = "ほかのプログラム" ] || fail "the other program's text is not on the clipboard"

# --- Without a working keeper beside it, the program still ends at once
# with exit code 0 and leaves nothing running. A copy of the program in a
# folder of its own finds its keeper at ../libexec/pelumo there.
#     what                         keeper beside the program
cases=(
  "keeper missing               | none"
  "keeper that fails at once    | exit 1"
  "keeper that exits at once    | exit 0"
)
for row in "${cases[@]}"; do
  IFS='|' read -r what keeper <<<"$row"
  what=$(echo $what) keeper=$(echo $keeper)
  place="$tmp/installed-$RANDOM"
  mkdir -p "$place/bin" "$place/libexec/pelumo"
  cp "$exe" "$place/bin/pelumo"
  if [ "$keeper" != none ]; then
    printf '#!/bin/sh\n%s\n' "$keeper" >"$place/libexec/pelumo/pelumo-clipkeep"
    chmod +x "$place/libexec/pelumo/pelumo-clipkeep"
  fi
  copy_and_end 0 "$place/bin/pelumo"
  [ "$took_ms" -lt 4000 ] || fail "$what: the program took ${took_ms} ms to end"
  none_of_ours "$what"
  pasted >/dev/null && fail "$what: the clipboard still holds \"$(pasted)\""
  rm -rf "$place"
done

echo "PASS: copied text outlives the program on Wayland"
