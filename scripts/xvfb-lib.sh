# Sourced by the scripts that run the program on a virtual X display:
#
#   xvfb_session        makes the scratch folder $tmp and, on exit or
#                       interrupt, stops the processes $app_pid and $xvfb_pid
#                       and removes $tmp again
#   xvfb_start SECONDS  starts Xvfb on a free display and points DISPLAY and
#                       Qt at it; returns 1 when it does not accept
#                       connections within SECONDS (its output is then in
#                       $tmp/xvfb.log)

# Stops the process $1, if there is one, and waits for it.
xvfb_stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

xvfb_cleanup() {
  trap - EXIT INT TERM
  xvfb_stop "$app_pid"
  xvfb_stop "$xvfb_pid"
  rm -rf "$tmp"
}

xvfb_session() {
  tmp=$(mktemp -d)
  xvfb_pid="" app_pid=""
  trap xvfb_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

xvfb_start() {
  local wait_s=$1 display=""
  # Xvfb picks a free display number itself and writes it to the pipe once
  # it accepts connections.
  mkfifo "$tmp/displayfd" || return 1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/displayfd" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t "$wait_s" display <"$tmp/displayfd" || true
  [ -n "$display" ] || return 1
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
}
