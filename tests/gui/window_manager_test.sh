#!/usr/bin/env bash
# window_manager_test.sh EXE
#
# Runs the real program under a window manager (openbox) on a virtual X
# display and asks the window manager what it lets the user do with each
# window: the main window, the About box opened from the keyboard and an
# entry dialog must be movable and closable, but neither resizable nor
# maximizable (the windows have a fixed size and ask for no maximize
# button).
#
# Fails when Xvfb, openbox, xdotool or xprop is missing
# (scripts/install-deps.sh installs them) or Xvfb does not start.
set -uo pipefail

exe=${1:?usage: $0 EXE}
wait_s=10

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/need-lib.sh"
need_tools Xvfb openbox xdotool xprop
[ -x "$exe" ] || { echo "FAIL: $exe is not an executable"; exit 1; }
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session
wm_pid=""
trap 'xvfb_stop "$wm_pid"; xvfb_cleanup' EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$tmp/app.log" ] && { echo "--- program output"; cat "$tmp/app.log"; }
  exit 1
}

xvfb_start "$wait_s" || { cat "$tmp/xvfb.log"; fail "Xvfb could not start a virtual display"; }
unset XMODIFIERS QT_IM_MODULE
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"

mkdir "$tmp/home" "$tmp/config"
XDG_CONFIG_HOME="$tmp/config" openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
# openbox is managing the screen once it owns the window manager selection.
for i in $(seq 1 $((wait_s * 10))); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "openbox did not start"

(cd "$tmp/home" && exec "$exe") >"$tmp/app.log" 2>&1 &
app_pid=$!

. "$here/xdotool-lib.sh"

key() { xdotool key --clearmodifiers --delay 60 "$@"; sleep 0.2; }

# What the window manager allows with window $2 (named $1): moving and
# closing, never resizing or maximizing.
check_actions() {
  local actions="" i
  for i in $(seq 1 $((wait_s * 10))); do
    actions=$(xprop -id "$2" _NET_WM_ALLOWED_ACTIONS 2>/dev/null)
    case $actions in *_NET_WM_ACTION_CLOSE*) break ;; esac
    sleep 0.1
  done
  case $actions in *_NET_WM_ACTION_MOVE*) ;; *) fail "\"$1\": the window manager lists no move action: $actions" ;; esac
  case $actions in *_NET_WM_ACTION_CLOSE*) ;; *) fail "\"$1\": the window manager lists no close action: $actions" ;; esac
  case $actions in *MAXIMIZE*) fail "\"$1\" can be maximized: $actions" ;; esac
  case $actions in *_NET_WM_ACTION_RESIZE*) fail "\"$1\" can be resized: $actions" ;; esac
}

window_named main PELUMO
check_actions PELUMO "$main"

# The About box from the keyboard.
about=PELUMOのﾊﾞｰｼﾞｮﾝ情報
key shift+F10
key a
window_named box "$about"
check_actions "$about" "$box"
key Return

# The category 追加 dialog: from 閉じる, the combo box, the list, the button.
xdotool windowactivate --sync "$main" 2>/dev/null
key Tab Tab Tab space
window_named dlg 分類追加
check_actions 分類追加 "$dlg"
key Escape

echo "PASS: the window manager offers neither resizing nor maximizing for the program's windows"
