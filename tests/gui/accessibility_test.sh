#!/usr/bin/env bash
# accessibility_test.sh EXE WRITER
#
# Runs accessibility_test.py against the real program on a virtual X
# display, inside a D-Bus session of its own (run this script under
# dbus-run-session), so that the accessibility bus and registry it starts
# are private to the test. WRITER is the write_collection tool that
# prepares the collections.
#
# Every tool it needs (Xvfb, dbus-run-session, the accessibility registry,
# the Debian python3 with pyatspi, xdotool) comes from
# scripts/install-deps.sh; a missing one fails the test.
set -uo pipefail

exe=${1:?usage: $0 EXE WRITER}
writer=${2:?usage: $0 EXE WRITER}
here=$(cd "$(dirname "$0")" && pwd)

[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "FAIL: no D-Bus session; run under dbus-run-session"; exit 1; }
for tool in Xvfb xdotool dbus-send /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session
if ! xvfb_start 10; then
  cat "$tmp/xvfb.log"
  echo "FAIL: Xvfb could not start a virtual display"
  exit 1
fi
unset XMODIFIERS QT_IM_MODULE

# The accessibility bus of this session, started here rather than on
# demand so that its socket lies in a folder of the test's own: started on
# demand it would take the runtime folder of the session bus, or
# ~/.cache/at-spi, which other sessions on the machine share.
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/bus.log" 2>&1 &
launcher_pid=$!
cleanup() {
  xvfb_stop "$launcher_pid"
  xvfb_cleanup
}
trap cleanup EXIT
bus=""
for _ in $(seq 1 100); do
  bus=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null) && break
  sleep 0.1
done
[ -n "$bus" ] || { cat "$tmp/bus.log"; echo "FAIL: the accessibility bus did not start"; exit 1; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"

# pyatspi is a Debian package of the system's python3, whatever other
# python3 comes first on the PATH.
rc=0
for case in reading record_gone first_start; do
  /usr/bin/python3 "$here/accessibility_test.py" "$exe" "$writer" "$tmp" "$case" || rc=1
done
exit $rc
