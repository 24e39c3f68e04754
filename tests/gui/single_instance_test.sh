#!/usr/bin/env bash
# single_instance_test.sh EXE
#
# Runs the real program on a virtual X display with a window manager and
# starts it the way a person does, several times and in several folders:
# a second start on a collection that is open brings the open window to the
# front (also when it was minimized, and when the folder is reached through
# a symbolic link) and ends with exit code 0; a start in another folder
# opens a window of its own; a program killed with SIGKILL does not stop the
# next start; two starts at the same moment end with one window; and a
# socket folder that is not private is never used.
set -uo pipefail

exe=${1:?usage: $0 EXE}
wait_s=20

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/need-lib.sh"
need_tools Xvfb xdotool xwininfo xprop openbox
[ -x "$exe" ] || { echo "FAIL: $exe is not an executable"; exit 1; }
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session

# Every program this script starts, stopped again at the end.
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  xvfb_cleanup
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  local log
  for log in "$tmp"/*.log; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log")"
    cat "$log"
  done
  exit 1
}

xvfb_start 10 || fail "Xvfb could not start a virtual display: $(cat "$tmp/xvfb.log")"
unset XMODIFIERS QT_IM_MODULE DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"

# A runtime folder of our own, as a desktop session has one.
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TMPDIR="$tmp/tmpdir"
mkdir -m 700 "$TMPDIR"
uid=$(id -u)

openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
started+=($!)
for i in $(seq 1 $((wait_s * 10))); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# start NAME FOLDER: starts the program in FOLDER in the background; its
# process id is in $NAME, its output in $tmp/NAME.log.
start() {
  (cd "$2" && exec "$exe") >"$tmp/$1.log" 2>&1 &
  local pid=$!
  started+=("$pid")
  printf -v "$1" '%s' "$pid"
}

# The visible PELUMO window of process $1, waiting for it to appear.
window_of() {
  local id="" i
  for i in $(seq 1 $((wait_s * 10))); do
    id=$(xdotool search --all --onlyvisible --pid "$1" --name '^PELUMO$' 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

windows() { xdotool search --all --onlyvisible --name '^PELUMO$' 2>/dev/null | wc -l; }

# Waits until the window manager reports $1 as the active window.
becomes_active() {
  local i
  for i in $(seq 1 $((wait_s * 10))); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# again NAME FOLDER: a start that must find the open window and end with 0.
again() {
  (cd "$2" && exec timeout "$wait_s" "$exe") >"$tmp/$1.log" 2>&1
  local rc=$?
  [ "$rc" -eq 0 ] || fail "a second start in $2 ended with exit code $rc"
}

mkdir "$tmp/one" "$tmp/two" "$tmp/three"
ln -s "$tmp/one" "$tmp/link-to-one"

# --- a second start brings the open window to the front
start a "$tmp/one"
win_a=$(window_of "$a") || fail "the first start opened no window"
start c "$tmp/two"
win_c=$(window_of "$c") || fail "a start in another folder opened no window of its own"
[ "$(windows)" -eq 2 ] || fail "$(windows) windows after starts in two folders, expected 2"
becomes_active "$win_c" || fail "the new window in the other folder did not become active"

again b "$tmp/one"
[ "$(windows)" -eq 2 ] || fail "$(windows) windows after a second start in the same folder, expected 2"
becomes_active "$win_a" || fail "a second start did not bring the open window to the front"
kill -0 "$a" 2>/dev/null || fail "the first program ended"

# ... also when minimized, and reached through a symbolic link.
xdotool windowminimize --sync "$win_a" || fail "could not minimize the window"
again b2 "$tmp/link-to-one"
becomes_active "$win_a" || fail "a start through a link to the folder did not bring back the minimized window"
xwininfo -id "$win_a" | grep -q 'IsViewable' || fail "the minimized window was not shown again"
[ "$(windows)" -eq 2 ] || fail "$(windows) windows after a start through a link, expected 2"

# --- a killed program does not stop the next start
kill -9 "$a"
wait "$a" 2>/dev/null
start d "$tmp/one"
window_of "$d" >/dev/null || fail "after the first program was killed, a new start opened no window"
again b3 "$tmp/one"
[ "$(windows)" -eq 2 ] || fail "$(windows) windows after the restart, expected 2"

# --- two starts at the same moment
start e "$tmp/three"
start f "$tmp/three"
ended=""
for i in $(seq 1 $((wait_s * 10))); do
  if ! kill -0 "$e" 2>/dev/null; then ended=$e running=$f; break; fi
  if ! kill -0 "$f" 2>/dev/null; then ended=$f running=$e; break; fi
  sleep 0.1
done
[ -n "$ended" ] || fail "two starts at the same moment both kept running"
wait "$ended"
rc=$?
[ "$rc" -eq 0 ] || fail "of two starts at the same moment, the one that ended had exit code $rc"
window_of "$running" >/dev/null || fail "of two starts at the same moment, neither has a window"
[ "$(windows)" -eq 3 ] || fail "$(windows) windows after two starts at the same moment, expected 3"

# --- the sockets are private
[ "$(stat -c '%a %u' "$XDG_RUNTIME_DIR/pelumo")" = "700 $uid" ] ||
  fail "the socket folder is $(stat -c '%a %u' "$XDG_RUNTIME_DIR/pelumo"), expected mode 700 and owner $uid"
for s in "$XDG_RUNTIME_DIR"/pelumo/*; do
  [ -S "$s" ] || continue
  mode=$(stat -c '%a' "$s")
  [ $((8#$mode & 8#077)) -eq 0 ] || fail "socket $s has mode $mode"
done
[ -z "$(ls -A "$TMPDIR")" ] || fail "with a runtime folder, something was put in TMPDIR: $(ls -A "$TMPDIR")"

# --- a socket folder that is not private is not used
# Each case: how the folder is spoiled; the start still opens a window, a
# second start in the same folder opens another (no channel), and nothing
# lands in the spoiled folder.
private="$TMPDIR/pelumo-$uid"
mkdir -m 700 "$tmp/elsewhere"
spoil_cases=(
  "open to others: mkdir -m 755 '$private'"
  "a symbolic link: ln -s '$tmp/elsewhere' '$private'"
  "a file: touch '$private'"
)
n=0
for c in "${spoil_cases[@]}"; do
  n=$((n + 1))
  name=${c%%:*}
  rm -rf "$private"
  eval "${c#*: }"
  mkdir "$tmp/spoiled$n"
  first="" second=""
  (unset XDG_RUNTIME_DIR; cd "$tmp/spoiled$n" && exec "$exe") >"$tmp/spoiled$n-1.log" 2>&1 &
  first=$!
  started+=("$first")
  window_of "$first" >/dev/null || fail "socket folder $name: the start opened no window"
  (unset XDG_RUNTIME_DIR; cd "$tmp/spoiled$n" && exec "$exe") >"$tmp/spoiled$n-2.log" 2>&1 &
  second=$!
  started+=("$second")
  window_of "$second" >/dev/null || fail "socket folder $name: a start that cannot look for the first opened no window"
  grep -q "not a private folder" "$tmp/spoiled$n-1.log" || fail "socket folder $name: the program did not say why it goes on alone"
  [ -z "$(ls -A "$tmp/elsewhere")" ] || fail "socket folder $name: the link's target was used"
  if [ -d "$private" ] && [ ! -L "$private" ]; then
    [ -z "$(ls -A "$private")" ] || fail "socket folder $name: it was used: $(ls -A "$private")"
  fi
  kill "$first" "$second" 2>/dev/null
  wait "$first" "$second" 2>/dev/null
done

# A runtime folder open to others is passed over for the private one.
rm -rf "$private"
chmod 755 "$XDG_RUNTIME_DIR"
rm -rf "$XDG_RUNTIME_DIR/pelumo"
mkdir "$tmp/four"
start g "$tmp/four"
window_of "$g" >/dev/null || fail "with a runtime folder open to others, the start opened no window"
[ ! -e "$XDG_RUNTIME_DIR/pelumo" ] || fail "a runtime folder open to others was used"
ls "$private"/* >/dev/null 2>&1 || fail "with a runtime folder open to others, no socket in $private"
again g2 "$tmp/four"

echo "PASS: one window per collection"
