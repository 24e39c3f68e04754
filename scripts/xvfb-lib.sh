# Sourced by the scripts that run the program on a virtual X display:
#
#   xvfb_session        makes the scratch folder $tmp and, on exit or
#                       interrupt, stops the processes $app_pid and $xvfb_pid
#                       and removes $tmp again
#   xvfb_start SECONDS  starts Xvfb on a free display and points DISPLAY and
#                       Qt at it; returns 1 when it does not accept
#                       connections within SECONDS (its output is then in
#                       $tmp/xvfb.log)
#   xvfb_start_or_fail SECONDS
#                       the same, and when Xvfb does not start, shows its
#                       output and fails the test (exit 1)
#   xvfb_accessibility_bus
#                       starts the accessibility bus of the D-Bus session
#                       (run under dbus-run-session) with its socket in the
#                       scratch folder ($XDG_RUNTIME_DIR becomes
#                       $tmp/runtime: started on demand it would take the
#                       session's folder or ~/.cache/at-spi, which other
#                       sessions share), stopped with the session, and turns
#                       Qt's accessibility on; returns 1 when the bus does
#                       not answer within 10 s (its output is then in
#                       $tmp/bus.log)

# Stops the process $1, if there is one, and waits for it.
xvfb_stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

xvfb_cleanup() {
  trap - EXIT INT TERM
  xvfb_stop "$app_pid"
  xvfb_stop "$bus_pid"
  xvfb_stop "$xvfb_pid"
  rm -rf "$tmp"
}

xvfb_session() {
  tmp=$(mktemp -d)
  xvfb_pid="" app_pid="" bus_pid=""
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

xvfb_start_or_fail() {
  xvfb_start "$1" && return 0
  cat "$tmp/xvfb.log"
  echo "FAIL: Xvfb is installed but could not start a virtual display here"
  exit 1
}

xvfb_accessibility_bus() {
  local bus=""
  export XDG_RUNTIME_DIR="$tmp/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR" || return 1
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/bus.log" 2>&1 &
  bus_pid=$!
  for _ in $(seq 1 100); do
    bus=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null) && break
    sleep 0.1
  done
  [ -n "$bus" ] || return 1
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
