# Sourced by the tests that drive the program's windows on a virtual X
# display with xdotool. They set $wait_s (seconds) and define fail().
#
#   window_named VAR NAME
#                       sets VAR to the id of the first visible window named
#                       exactly NAME, waiting for it; fails when none comes
#                       (in the script itself, not in a subshell, so that
#                       the failure ends the test with its own message)
#   focus ID            gives the keyboard to window ID, as a window manager
#                       does when a window comes up
#   gone ID [NAME]      waits until window ID is gone (or, with NAME, until
#                       no visible window has that name); fails otherwise

window_named() {
  local id
  id=$(timeout "$wait_s" xdotool search --sync --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1)
  [ -n "$id" ] || fail "no window named \"$2\" appeared"
  printf -v "$1" '%s' "$id"
}

focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || fail "could not give the keyboard to window $1"
  sleep 0.2
}

gone() {
  local i
  for i in $(seq 1 $((wait_s * 10))); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    if [ -n "${2:-}" ]; then
      xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1 || return 0
    fi
    sleep 0.1
  done
  fail "window ${2:-$1} did not close"
}
