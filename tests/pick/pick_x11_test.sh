#!/usr/bin/env bash
# pick_x11_test.sh PICK PICK_WORDS
#
# The real picker on a virtual X display, picking into a real text-input
# window (a GTK text view, tests/pick/text_window.py) as a person does:
# the text window has the keyboard, the picker is started (as a key
# binding starts it), a filter is typed, a word is chosen, and the body
# must arrive in the text window through the paste key, stay on the
# clipboard after the picker has ended, and the picker must end with 0.
# Escape and a lost focus end it with 1 and paste nothing; a missing data
# file is a message and exit status 2, and the file is not created. The
# same choice runs once more under a window manager (openbox).
#
# Fails when Xvfb, xdotool, xclip, openbox or GTK for the system's python3
# is missing (scripts/install-deps.sh installs them).
set -uo pipefail

pick=${1:?usage: $0 PICK PICK_WORDS}
pick_words=${2:?}
wait_s=10
python=/usr/bin/python3

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/need-lib.sh"
need_tools Xvfb xdotool xclip openbox xprop
"$python" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null ||
  { echo "FAIL: GTK 3 for $python is missing (python3-gi, gir1.2-gtk-3.0; scripts/install-deps.sh)"; exit 1; }

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session
text_pid="" wm_pid=""
cleanup_all() {
  xvfb_stop "$text_pid"
  xvfb_stop "$wm_pid"
  # The keeper (xclip) ends when another program takes the clipboard.
  xvfb_cleanup
}
trap cleanup_all EXIT

fail() {
  echo "FAIL: $*"
  for log in pick text; do
    if [ -s "$tmp/$log.log" ]; then
      echo "--- $log output"
      tail -n 30 "$tmp/$log.log"
    fi
  done
  exit 1
}

xvfb_start "$wait_s" || { cat "$tmp/xvfb.log"; fail "Xvfb could not start a virtual display here"; }
unset XMODIFIERS QT_IM_MODULE
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../gui/lsan.supp:print_suppressions=0"
. "$here/../gui/xdotool-lib.sh"
. "$here/ended.sh"

home="$tmp/home"
mkdir "$home"
body_greeting=$'いつもお世話になっております。\nよろしくお願いいたします。'
body_company="株式会社ABC 担当 山田"
"$pick_words" "$home" 挨拶 朝 おはようございます 挨拶 お礼 "$body_greeting" \
  仕事 ＡＢＣ商事 "$body_company" 仕事 連絡 取り急ぎご連絡まで。 その他 empty "" ||
  fail "could not write the test collection"

# text_window INSTANCE CLASS: a text window with that WM_CLASS, with the
# keyboard; its text goes to $tmp/out, its keys to $tmp/out.keys.
text_window() {
  xvfb_stop "$text_pid"
  "$python" "$here/text_window.py" 入力欄 "$1" "$2" "$tmp/out" >"$tmp/text.log" 2>&1 &
  text_pid=$!
  window_named text_id 入力欄
  focus "$text_id"
}

# start_pick [ARG...]: the picker in $home, its window up and shown.
start_pick() {
  (cd "$home" && exec "$pick" "$@") >>"$tmp/pick.log" 2>&1 &
  app_pid=$!
  window_named pick_id "PELUMO 単語の選択"
}


# arrived TEXT: the text window holds TEXT (waiting for it).
arrived() {
  local i
  for i in $(seq 1 $((wait_s * 10))); do
    [ "$(cat "$tmp/out")" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the text window holds \"$(cat "$tmp/out")\", expected \"$1\""
}

key() { xdotool key --clearmodifiers --delay 60 "$@"; sleep 0.15; }
type_text() { xdotool type --clearmodifiers --delay 60 -- "$1"; sleep 0.2; }
clipboard() { timeout "$wait_s" xclip -o -selection clipboard 2>/dev/null; }

# --- A filter in half-width lower case finds a full-width title; Enter
# pastes with Ctrl+V into a window of an ordinary program.
text_window gedit Gedit
start_pick
type_text abc
key Return
ended 0
arrived "$body_company"
[ "$(tail -n 1 "$tmp/out.keys")" = "ctrl+v" ] || fail "the paste key was \"$(tail -n 1 "$tmp/out.keys")\", expected ctrl+v"
[ "$(clipboard)" = "$body_company" ] || fail "after the end the clipboard holds \"$(clipboard)\""
echo "  filter abc: pasted with Ctrl+V, kept on the clipboard"

# --- Down moves to the second word; its line break arrives as a line
# break. The picker comes up near the pointer.
text_window gedit Gedit
xdotool mousemove 200 150
start_pick
read -r px py < <(xdotool getwindowgeometry --shell "$pick_id" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
[ "$px" -ge 200 ] && [ "$px" -le 240 ] && [ "$py" -ge 150 ] && [ "$py" -le 190 ] ||
  fail "the picker is at $px,$py, not beside the pointer at 200,150"
key Down Return
ended 0
arrived "$body_greeting"
echo "  Down, Enter: the two-line body pasted; the popup beside the pointer"

# --- A terminal gets Ctrl+Shift+V.
text_window gnome-terminal-server Gnome-terminal
start_pick
key Return
ended 0
[ "$(tail -n 1 "$tmp/out.keys")" = "ctrl+shift+V" ] ||
  fail "a terminal got \"$(tail -n 1 "$tmp/out.keys")\", expected ctrl+shift+V"
echo "  a terminal's window: Ctrl+Shift+V"

# --- Escape and a lost focus paste nothing and leave the clipboard alone.
text_window gedit Gedit
printf '%s' "前の内容" | xclip -selection clipboard -in
start_pick
key Escape
ended 1
start_pick
focus "$text_id"
ended 1
sleep 0.3
[ -z "$(cat "$tmp/out")" ] || fail "something was pasted: \"$(cat "$tmp/out")\""
[ "$(clipboard)" = "前の内容" ] || fail "the clipboard changed to \"$(clipboard)\""
echo "  Escape, lost focus: nothing pasted, the clipboard as it was"

# --- A word with an empty body is not chosen: the picker stays up (and
# says why), and Escape still ends it with nothing pasted.
start_pick
type_text empty
key Return
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the picker ended on a word with an empty body"
key Escape
ended 1
[ -z "$(cat "$tmp/out")" ] || fail "something was pasted: \"$(cat "$tmp/out")\""
echo "  an empty body: not chosen"

# --- A double-click chooses the row under the pointer: the first row lies
# below the filter field and the column headings.
text_window gedit Gedit
start_pick
eval "$(xdotool getwindowgeometry --shell "$pick_id")"
xdotool mousemove $((X + 200)) $((Y + 57)) click --repeat 2 --delay 80 1
ended 0
arrived おはようございます
echo "  double-click: the first word pasted"

# --- --file names the data file; a missing one is a message, exit 2, and
# no file is created.
empty="$tmp/empty"
mkdir "$empty"
(cd "$empty" && exec "$pick") >"$tmp/missing.log" 2>&1 &
app_pid=$!
window_named box pelumo-pick
focus "$box"
key Return
ended 2
[ ! -e "$empty/pelumo.vek" ] || fail "the picker created pelumo.vek"
grep -q "$empty/pelumo.vek" "$tmp/missing.log" || fail "the message does not name the file: $(cat "$tmp/missing.log")"
text_window gedit Gedit
(cd "$empty" && exec "$pick" --file "$home/pelumo.vek") >>"$tmp/pick.log" 2>&1 &
app_pid=$!
window_named pick_id "PELUMO 単語の選択"
key Return
ended 0
arrived おはようございます
echo "  a missing file: a message, exit 2, nothing created; --file reads another folder's"

# --- Under a window manager, which gives the focus back itself.
mkdir "$tmp/config"
XDG_CONFIG_HOME="$tmp/config" openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
for i in $(seq 1 $((wait_s * 10))); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "openbox did not start"
text_window gedit Gedit
start_pick
type_text ABC
key Return
ended 0
arrived "$body_company"
echo "  under openbox: pasted"

echo "PASS: the picker pastes into the window that had the keyboard"
