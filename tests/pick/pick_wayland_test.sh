#!/usr/bin/env bash
# pick_wayland_test.sh PICK PICK_WORDS
#
# The real picker on Wayland: a headless sway, the picker as a native
# Wayland client, keys from a virtual keyboard (wtype). Wayland lets no
# program type into another's window, so a choice copies: the picker says
# so and ends with 0, and wl-paste gets the body after it has ended. It
# floats (its size is fixed) instead of taking a tile. Escape ends it with
# 1 and leaves the clipboard alone.
#
# sway refuses to run as root; run as root (as CI does), the test starts it
# as the user nobody in a folder of its own. The picker and the tools
# connect to its socket by path.
set -uo pipefail

pick=${1:?usage: $0 PICK PICK_WORDS}
pick_words=${2:?}
wait_s=10

fail() {
  echo "FAIL: $*"
  for log in pick sway; do
    if [ -s "$tmp/$log.log" ]; then
      echo "--- $log output"
      tail -n 40 "$tmp/$log.log"
    fi
  done
  exit 1
}

for tool in sway swaymsg wtype wl-paste wl-copy setpriv; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/install-deps.sh installs it)"; exit 1; }
done

here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
tag="run-$$-$RANDOM"
. "$here/../clipboard/tagged.sh"
. "$here/ended.sh"
sway_pid="" app_pid="" holder_pid=""

stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  trap - EXIT INT TERM
  stop_ours
  stop "$holder_pid"
  stop "$app_pid"
  stop "$sway_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

. "$here/../../scripts/sway-lib.sh"
sway_start


# start_pick: the picker, its window shown.
title="PELUMO 単語の選択"
start_pick() {
  (cd "$home" && exec env PELUMO_CLIP_TEST="$tag" "$pick") >>"$tmp/pick.log" 2>&1 &
  app_pid=$!
  appears "$title"
}


home="$tmp/home"
mkdir "$home"
body_greeting=$'いつもお世話になっております。\nよろしくお願いいたします。'
body_company="株式会社ABC 担当 山田"
"$pick_words" "$home" 挨拶 朝 おはようございます 挨拶 お礼 "$body_greeting" \
  仕事 ＡＢＣ商事 "$body_company" || fail "could not write the test collection"

# --- A filter, then Enter: copied, said so, kept after the end.
start_pick
swaymsg -t get_tree 2>/dev/null | /usr/bin/python3 -c '
import json, sys
def walk(n, floating=False):
    if n.get("name") == sys.argv[1]:
        sys.exit(0 if floating else 1)
    for c in n.get("nodes", []): walk(c, floating)
    for c in n.get("floating_nodes", []): walk(c, True)
walk(json.load(sys.stdin))
sys.exit(2)' "$title" || fail "the picker took a tile instead of floating"
wtype -s 200 abc -s 100 -k Return -s 100 || fail "wtype could not type"
ended 0
grep -q "copied to the clipboard" "$tmp/pick.log" || fail "the picker did not say that it copied: $(cat "$tmp/pick.log")"
[ "$(pasted)" = "$body_company" ] || fail "after the end wl-paste gives \"$(pasted)\", expected \"$body_company\""
echo "  filter abc, Enter: copied and said so; kept after the end"

# --- Down moves; the two-line body arrives with its line break.
start_pick
keys Down Return
ended 0
[ "$(pasted)" = "$body_greeting" ] || fail "wl-paste gives \"$(pasted)\", expected \"$body_greeting\""
echo "  Down, Enter: the two-line body copied"

# --- Escape: nothing copied.
printf '%s' "前の内容" | wl-copy --foreground >/dev/null 2>&1 &
holder_pid=$!
sleep 0.3
start_pick
keys Escape
ended 1
[ "$(pasted)" = "前の内容" ] || fail "after Escape the clipboard holds \"$(pasted)\""
echo "  Escape: the clipboard as it was"

echo "PASS: the picker copies on Wayland"
