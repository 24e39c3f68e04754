# Sourced by the tests that run a program on a headless sway compositor.
# They set $tmp (a scratch folder of their own), $wait_s (seconds) and
# $sway_logs (the names of the logs in $tmp that fail shows).
#
#   fail MESSAGE        says FAIL: MESSAGE, shows the end of each log named
#                       in $sway_logs, and ends the test
#   sway_stop PID       stops the process PID, if there is one, and waits
#   sway_start [LINE...] starts sway in $tmp/compositor with the LINEs added
#                       to its configuration (as the user nobody
#                       when run as root: sway refuses root), sets $sway_pid,
#                       waits for its sockets and points the clients of this
#                       shell at it by path (WAYLAND_DISPLAY, SWAYSOCK, a
#                       runtime directory of their own, Qt on Wayland, no
#                       session bus); sway's output is in $tmp/sway.log
#   shown NAME          whether sway shows a window titled exactly NAME
#   appears NAME        waits until it does; fails otherwise
#   disappears NAME     waits until it no longer does; fails otherwise
#   keys KEY...         types the keys with one virtual keyboard (wtype)
#   need_tools TOOL...  (from need-lib.sh) fails the test for a missing tool
#   pasted              what the clipboard holds (wl-paste)

. "$(dirname "${BASH_SOURCE[0]}")/need-lib.sh"

fail() {
  local log
  echo "FAIL: $*"
  for log in $sway_logs; do
    if [ -s "$tmp/$log.log" ]; then
      echo "--- $log output"
      tail -n 40 "$tmp/$log.log"
    fi
  done
  exit 1
}

sway_stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

sway_start() {
  local i
  # The compositor's folder: its runtime directory, socket and configuration.
  compositor="$tmp/compositor"
  mkdir "$compositor"
  chmod 711 "$tmp"
  printf '%s\n' "xwayland disable" "$@" >"$compositor/config"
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
  unset DISPLAY XMODIFIERS QT_IM_MODULE XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID
  export QT_QPA_PLATFORM=wayland
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-session-bus"
  # Qt's Wayland plugin (6.4) leaves its protocol objects and the clipboard's
  # data unfreed at exit, with or without a keeper; the program's own memory
  # is checked for leaks by the offscreen and X11 tests.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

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
