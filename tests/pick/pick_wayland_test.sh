#!/usr/bin/env bash
# pick_wayland_test.sh PICK PICK_WORDS
#
# The real picker on Wayland: a headless sway, the picker as a native
# Wayland client, keys from a virtual keyboard (wtype). A real text-input
# window (the GTK text view of tests/pick/text_window.py, on Wayland) has
# the keyboard when the picker starts; the picker floats (its size is
# fixed) instead of taking a tile. Sway offers the virtual keyboard, so a
# choice pastes: once the picker's window has gone, the picker types Ctrl+V
# on a virtual keyboard of its own, the body arrives in the text window,
# the picker ends with 0 and wl-paste still gets the body after it has
# ended. With --paste-key none it copies and says so, and nothing is typed.
# Escape ends it with 1 and leaves the clipboard alone.
#
# sway refuses to run as root; run as root (as CI does), the test starts it
# as the user nobody in a folder of its own. The picker and the tools
# connect to its socket by path.
set -uo pipefail

pick=${1:?usage: $0 PICK PICK_WORDS}
pick_words=${2:?}
wait_s=10

sway_logs="pick text sway"
. "$(cd "$(dirname "$0")" && pwd)/../../scripts/sway-lib.sh"
need_tools sway swaymsg wtype wl-paste wl-copy setpriv
python=/usr/bin/python3
"$python" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null ||
  { echo "FAIL: GTK 3 for $python is missing (python3-gi, gir1.2-gtk-3.0; scripts/install-deps.sh)"; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
tag="run-$$-$RANDOM"
. "$here/../clipboard/tagged.sh"
. "$here/ended.sh"
sway_pid="" app_pid="" holder_pid="" text_pid=""

cleanup() {
  trap - EXIT INT TERM
  stop_ours
  sway_stop "$holder_pid"
  sway_stop "$app_pid"
  sway_stop "$text_pid"
  sway_stop "$sway_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

sway_start


# start_pick [ARG...]: the picker, its window shown.
title="PELUMO 単語の選択"
start_pick() {
  (cd "$home" && exec env PELUMO_CLIP_TEST="$tag" "$pick" "$@") >>"$tmp/pick.log" 2>&1 &
  app_pid=$!
  appears "$title"
}

# text_window: a fresh text window, on Wayland, with the keyboard; its text
# goes to $tmp/out.
text_window() {
  sway_stop "$text_pid"
  [ -z "$text_pid" ] || disappears 入力欄
  GDK_BACKEND=wayland "$python" "$here/text_window.py" 入力欄 text Text "$tmp/out" >"$tmp/text.log" 2>&1 &
  text_pid=$!
  appears 入力欄
}

# arrives TEXT: waits until the text window holds exactly TEXT.
arrives() {
  local i
  for i in $(seq 1 $((wait_s * 10))); do
    [ "$(cat "$tmp/out" 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the text window holds \"$(cat "$tmp/out" 2>/dev/null)\", expected \"$1\" (keys: $(tr '\n' ' ' <"$tmp/out.keys" 2>/dev/null))"
}


home="$tmp/home"
mkdir "$home"
body_greeting=$'いつもお世話になっております。\nよろしくお願いいたします。'
body_company="株式会社ABC 担当 山田"
"$pick_words" "$home" 挨拶 朝 おはようございます 挨拶 お礼 "$body_greeting" \
  仕事 ＡＢＣ商事 "$body_company" || fail "could not write the test collection"

# --- A filter, then Enter: pasted into the text window, kept after the end.
text_window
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
arrives "$body_company"
grep -q "copied to the clipboard" "$tmp/pick.log" && fail "the picker pasted but said that it only copied"
[ "$(pasted)" = "$body_company" ] || fail "after the end wl-paste gives \"$(pasted)\", expected \"$body_company\""
echo "  filter abc, Enter: pasted into the text window; kept after the end"

# --- Down moves; the two-line body arrives with its line break.
text_window
start_pick
keys Down Return
ended 0
arrives "$body_greeting"
echo "  Down, Enter: the two-line body pasted"

# --- Nothing to type: copied, said so, nothing typed.
text_window
start_pick --paste-key none
keys Down Return
ended 0
grep -q "copied to the clipboard" "$tmp/pick.log" || fail "the picker did not say that it copied: $(cat "$tmp/pick.log")"
[ "$(pasted)" = "$body_greeting" ] || fail "wl-paste gives \"$(pasted)\", expected \"$body_greeting\""
sleep 0.5
[ -z "$(cat "$tmp/out")" ] || fail "without wtype the text window got \"$(cat "$tmp/out")\""
echo "  --paste-key none: copied and said so, nothing typed"

# --- Escape: nothing copied.
printf '%s' "前の内容" | wl-copy --foreground >/dev/null 2>&1 &
holder_pid=$!
sleep 0.3
start_pick
keys Escape
ended 1
[ "$(pasted)" = "前の内容" ] || fail "after Escape the clipboard holds \"$(pasted)\""
echo "  Escape: the clipboard as it was"

echo "PASS: the picker pastes on Wayland, and copies where it cannot"
