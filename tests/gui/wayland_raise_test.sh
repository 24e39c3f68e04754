#!/usr/bin/env bash
# wayland_raise_test.sh EXE ACTIVATION_TOKEN
#
# A later start on a collection that a running program has open hands over
# the activation token it was launched with, and the running window is
# activated through xdg-activation; without a token it asks for attention.
# On a headless sway with two windows of the program (two collections):
# the second has the focus, then starts on the first collection give
#
#   a token the compositor never issued   nothing changes
#   a fresh token (XDG_ACTIVATION_TOKEN)  the first window gets the focus
#   a startup id never issued             nothing changes
#   a fresh token as DESKTOP_STARTUP_ID   the first window gets the focus
#   no token                              the first window is urgent
#                                         (with sway's policy for requests
#                                         without the user's input: urgent)
#
# sway refuses to run as root; run as root (as CI does), the test starts it
# as the user nobody in a folder of its own. The programs connect to its
# socket by path. ACTIVATION_TOKEN prints a token, as a launcher gets one.
set -uo pipefail

exe=${1:?usage: $0 EXE ACTIVATION_TOKEN}
token_tool=${2:?}
wait_s=10

sway_logs="app sway"
. "$(cd "$(dirname "$0")" && pwd)/../../scripts/sway-lib.sh"
need_tools sway swaymsg setpriv python3

tmp=$(mktemp -d)
sway_pid="" first="" second=""
cleanup() {
  trap - EXIT INT TERM
  sway_stop "$first"
  sway_stop "$second"
  sway_stop "$sway_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Activation requests move the focus, so that a token's effect shows.
sway_start "focus_on_window_activation focus"

# What sway says of the window of process $1: "focused urgent", each 0 or 1;
# nothing when it shows no window of that process.
state_of() {
  swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
pid = int(sys.argv[1])
def walk(node):
    if node.get("pid") == pid:
        print(int(bool(node.get("focused"))), int(bool(node.get("urgent"))))
        return True
    return any(walk(n) for n in node.get("nodes", []) + node.get("floating_nodes", []))
walk(json.load(sys.stdin))' "$1"
}
# until PID "F U": waits for that state; fails after $wait_s s.
until_state() {
  local i now=""
  for i in $(seq 1 $((wait_s * 10))); do
    now=$(state_of "$1")
    [ "$now" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$3: the window of $1 is \"$now\" (focused urgent), expected \"$2\""
}
# A start on collection $1 with the environment given after it, which must
# hand over to the running program and end with exit code 0.
start_again() {
  local folder=$1 rc
  shift
  (cd "$folder" && exec env "$@" "$exe") >>"$tmp/app.log" 2>&1 &
  local pid=$!
  for i in $(seq 1 $((wait_s * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "a second start did not end"; }
  wait "$pid"
  rc=$?
  [ "$rc" -eq 0 ] || fail "a second start ended with exit code $rc"
}
token() { "$token_tool" 2>>"$tmp/app.log" || fail "no activation token from the compositor"; }

mkdir "$tmp/one" "$tmp/two"
(cd "$tmp/one" && exec "$exe") >>"$tmp/app.log" 2>&1 &
first=$!
until_state "$first" "1 0" "the first window came up"
(cd "$tmp/two" && exec "$exe") >>"$tmp/app.log" 2>&1 &
second=$!
until_state "$second" "1 0" "the second window came up"
until_state "$first" "0 0" "the second window took the focus"

start_again "$tmp/one" XDG_ACTIVATION_TOKEN=never-issued-by-sway
sleep 1
until_state "$first" "0 0" "a token the compositor never issued"
until_state "$second" "1 0" "a token the compositor never issued"

start_again "$tmp/one" XDG_ACTIVATION_TOKEN="$(token)"
until_state "$first" "1 0" "a later start with XDG_ACTIVATION_TOKEN"

swaymsg "[pid=$second] focus" >/dev/null || fail "could not focus the second window"
until_state "$first" "0 0" "the second window has the focus again"
start_again "$tmp/one" DESKTOP_STARTUP_ID=never-issued-by-sway
sleep 1
until_state "$first" "0 0" "a startup id the compositor never issued"
start_again "$tmp/one" DESKTOP_STARTUP_ID="$(token)"
until_state "$first" "1 0" "a later start with DESKTOP_STARTUP_ID"

swaymsg "[pid=$second] focus" >/dev/null || fail "could not focus the second window"
until_state "$first" "0 0" "the second window has the focus again"
# A request that no input of the user's backs only marks the window.
swaymsg focus_on_window_activation urgent >/dev/null || fail "sway took no focus_on_window_activation"
start_again "$tmp/one"
until_state "$first" "0 1" "a later start without a token"
until_state "$second" "1 0" "a later start without a token"

echo "PASS: a later start raises the running window on Wayland, or marks it"
