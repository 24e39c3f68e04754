# Sourced by the picker's tests, which set $app_pid (the picker), $wait_s
# and define fail().
#
#   ended STATUS        waits until the picker has ended; fails when it has
#                       not, or when its exit status is not STATUS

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
