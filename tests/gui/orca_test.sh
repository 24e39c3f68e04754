#!/usr/bin/env bash
# orca_test.sh EXE WRITER
#
# Runs orca_test.py: the real program with the real screen reader (Orca)
# on a virtual X display, in a D-Bus session of its own (run this script
# under dbus-run-session) with an accessibility bus of its own, so that
# neither the program nor Orca meets anything else on the machine. WRITER
# is the write_collection tool that prepares the collection.
#
# Every tool it needs (Xvfb, xdotool, dbus-run-session, the accessibility
# bus, orca, the Debian python3 with GTK) comes from scripts/install-deps.sh;
# a missing one fails the test.
set -uo pipefail

exe=${1:?usage: $0 EXE WRITER}
writer=${2:?usage: $0 EXE WRITER}
here=$(cd "$(dirname "$0")" && pwd)

[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "FAIL: no D-Bus session; run under dbus-run-session"; exit 1; }
. "$here/../../scripts/need-lib.sh"
need_tools Xvfb xdotool dbus-send /usr/libexec/at-spi-bus-launcher /usr/bin/orca

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session
xvfb_start_or_fail 10
unset XMODIFIERS QT_IM_MODULE GTK_IM_MODULE

# Orca's settings in a home of its own, so that none of the user's
# preferences change what it says; the accessibility bus in a folder of
# the test's own.
export HOME="$tmp/home"
mkdir "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
xvfb_accessibility_bus || { cat "$tmp/bus.log"; echo "FAIL: the accessibility bus did not start"; exit 1; }
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"

/usr/bin/python3 "$here/orca_test.py" "$exe" "$writer" "$tmp"
