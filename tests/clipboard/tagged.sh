# Sourced by the clipboard tests. Every process the program under test
# starts inherits PELUMO_CLIP_TEST=$tag from its environment; these helpers
# find what of it is still running. They need $tag, $wait_s and a fail
# function.
#
#   ours              the pids, other than zombies, that carry the tag
#   described PID...  their command lines, one a line
#   none_of_ours WHAT waits up to $wait_s s until nothing of ours runs, or
#                     fails naming what still does
#   stop_ours         ends whatever of ours still runs (for cleanup)
#   now_ms            a clock in milliseconds

ours() {
  local d state
  for d in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$d/environ" | grep -qx "PELUMO_CLIP_TEST=$tag" || continue
    state=$(sed 2>/dev/null 's/.*) //' "$d/stat" | cut -d' ' -f1)
    [ -n "$state" ] && [ "$state" != Z ] && echo "${d#/proc/}"
  done
}

described() {
  local p
  for p in "$@"; do
    echo "$p: $(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")"
  done
}

none_of_ours() {
  local i left
  for i in $(seq 1 $((wait_s * 10))); do
    left=$(ours)
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  fail "$1: still running: $(described $left)"
}

stop_ours() {
  local pid
  for pid in $(ours); do kill "$pid" 2>/dev/null; done
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
