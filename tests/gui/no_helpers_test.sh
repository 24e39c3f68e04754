#!/usr/bin/env bash
# no_helpers_test.sh EXE
# no_helpers_test.sh PICK PICK_WORDS
#
# On an X display whose session has no D-Bus session bus (no
# DBUS_SESSION_BUS_ADDRESS, no bus in the runtime folder), the program (the
# window, or with PICK_WORDS the picker on a collection written with it)
# must not leave anything running behind it: the D-Bus library would otherwise
# start dbus-launch and a bus daemon of its own for the display, which stay
# until the display ends. Every process the program starts carries
# PELUMO_CLIP_TEST=<tag> in its environment; that is how the test finds
# them, while the program runs and after it has ended.
#
# Fails when Xvfb, xdotool or dbus-launch is missing (scripts/install-deps.sh
# installs them): without dbus-launch the fault cannot show.
set -uo pipefail

exe=${1:?usage: $0 EXE [PICK_WORDS]}
pick_words=${2:-}
wait_s=10

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/need-lib.sh"
need_tools Xvfb xdotool dbus-launch

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session
tag="run-$$-$RANDOM"
. "$here/../clipboard/tagged.sh"
trap 'stop_ours; xvfb_cleanup' EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$tmp/app.log" ] && { echo "--- program output"; cat "$tmp/app.log"; }
  exit 1
}

xvfb_start "$wait_s" || { cat "$tmp/xvfb.log"; fail "Xvfb could not start a virtual display"; }
unset XMODIFIERS QT_IM_MODULE DBUS_SESSION_BUS_ADDRESS
mkdir -m 700 "$tmp/runtime" "$tmp/home"
export XDG_RUNTIME_DIR="$tmp/runtime"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"
. "$here/xdotool-lib.sh"

# The window ends with 0 on Escape; the picker, which then chooses
# nothing, with 1.
title=PELUMO expected_rc=0
if [ -n "$pick_words" ]; then
  "$pick_words" "$tmp/home" 挨拶 朝 おはようございます >"$tmp/app.log" 2>&1 || fail "could not write the test collection"
  title="PELUMO 単語の選択" expected_rc=1
fi
(cd "$tmp/home" && exec env PELUMO_CLIP_TEST="$tag" "$exe") >"$tmp/app.log" 2>&1 &
app_pid=$!
window_named main "$title"
focus "$main"
# Give the libraries time to reach for a bus, as they do while starting.
sleep 1
others=$(ours | grep -vx "$app_pid")
[ -z "$others" ] || fail "while the program runs, it has started: $(described $others)"

xdotool key --clearmodifiers Escape
for i in $(seq 1 $((wait_s * 10))); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within ${wait_s}s of Escape"
wait "$app_pid"
rc=$?
app_pid=""
[ "$rc" -eq "$expected_rc" ] || fail "the program ended with exit code $rc, expected $expected_rc"
none_of_ours "after the program ended"
echo "PASS: nothing of the program runs after it has ended"
