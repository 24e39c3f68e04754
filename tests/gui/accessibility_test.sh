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
. "$here/../../scripts/need-lib.sh"
need_tools Xvfb xdotool dbus-send /usr/libexec/at-spi-bus-launcher

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session
xvfb_start_or_fail 10
unset XMODIFIERS QT_IM_MODULE

# The accessibility bus of this session, in a folder of the test's own.
xvfb_accessibility_bus || { cat "$tmp/bus.log"; echo "FAIL: the accessibility bus did not start"; exit 1; }
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"

# pyatspi is a Debian package of the system's python3, whatever other
# python3 comes first on the PATH.
rc=0
for case in reading record_gone first_start; do
  /usr/bin/python3 "$here/accessibility_test.py" "$exe" "$writer" "$tmp" "$case" || rc=1
done
exit $rc
