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

# The compositor's folder: its runtime directory, socket and configuration.
compositor="$tmp/compositor"
mkdir "$compositor"
chmod 711 "$tmp"
printf 'xwayland disable\n' >"$compositor/config"
as_compositor=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$compositor"
  as_compositor=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 700 "$compositor"
"${as_compositor[@]}" env -i PATH="$PATH" HOME="$compositor" XDG_RUNTIME_DIR="$compositor" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$compositor/config" >"$tmp/sway.log" 2>&1 &
sway_pid=$!

socket="" ipc=""
for i in $(seq 1 $((wait_s * 10))); do
  socket=$(find "$compositor" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
  ipc=$(find "$compositor" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
  [ -n "$socket" ] && [ -n "$ipc" ] && break
  sleep 0.1
done
[ -n "$socket" ] && [ -n "$ipc" ] || fail "sway did not start"

# The clients' own runtime directory; the compositor's socket by path.
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime" WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc"
unset DISPLAY XMODIFIERS QT_IM_MODULE
export QT_QPA_PLATFORM=wayland
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-session-bus"
# Qt's Wayland plugin (6.4) leaves its protocol objects and the clipboard's
# data unfreed at exit, with or without a keeper; the program's own memory
# is checked for leaks by the offscreen and X11 tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Whether sway shows a window titled exactly $1.
shown() { swaymsg -t get_tree 2>/dev/null | grep -qF "\"name\": \"$1\""; }
appears() {
  local i
  for i in $(seq 1 $((wait_s * 10))); do
    shown "$1" && { sleep 0.3; return 0; }
    sleep 0.1
  done
  fail "no window \"$1\" appeared"
}
disappears() {
  local i
  for i in $(seq 1 $((wait_s * 10))); do
    shown "$1" || { sleep 0.3; return 0; }
    sleep 0.1
  done
  fail "window \"$1\" did not close"
}
# One virtual keyboard for a whole sequence: wtype -k KEY ...
keys() {
  local args=(-s 200) k
  for k in "$@"; do args+=(-k "$k" -s 80); done
  wtype "${args[@]}" || fail "wtype could not type"
}
pasted() { timeout "$wait_s" wl-paste -n 2>/dev/null; }

# start_pick: the picker, its window shown.
title="PELUMO 単語の選択"
start_pick() {
  (cd "$home" && exec env PELUMO_CLIP_TEST="$tag" "$pick") >>"$tmp/pick.log" 2>&1 &
  app_pid=$!
  appears "$title"
}

# ended STATUS: the picker has ended, with that exit status.
ended() {
  local i rc
  for i in $(seq 1 $((wait_s * 10))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the picker did not end"
  wait "$app_pid"
  rc=$?
  app_pid=""
  [ "$rc" -eq "$1" ] || fail "the picker ended with $rc, expected $1"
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
