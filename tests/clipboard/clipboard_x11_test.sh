#!/usr/bin/env bash
# clipboard_x11_test.sh EXE MAKE_COLLECTION TEST_MANAGER
#
# Copy, close, paste on a bare X display (no window manager, no clipboard
# manager): the real program copies a word's body through its copy button,
# is ended with Escape, and the text must then still be on the CLIPBOARD,
# served by a keeper that goes away as soon as another program copies.
# Then the cases where nothing can keep the text (empty body, xclip missing
# or failing), which must end the program at once with exit code 0 and
# leave nothing running, and last the run with a clipboard manager, which
# must get the text through Qt's SAVE_TARGETS hand-over and no keeper.
#
# Every process the program starts carries PELUMO_CLIP_TEST=<tag> in its
# environment; that is how the test finds what the program left running.
set -uo pipefail

exe=${1:?usage: $0 EXE MAKE_COLLECTION TEST_MANAGER}
make_collection=${2:?}
test_manager=${3:?}
wait_s=10

fail() {
  echo "FAIL: $*"
  if [ -s "$tmp/app.log" ]; then
    echo "--- program output"
    cat "$tmp/app.log"
  fi
  exit 1
}

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/need-lib.sh"
need_tools Xvfb xdotool xclip

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session
tag="run-$$-$RANDOM"
manager_pid="" holder_pid=""

. "$here/tagged.sh"

cleanup() {
  stop_ours
  xvfb_stop "$holder_pid"
  xvfb_stop "$manager_pid"
  xvfb_cleanup
}
trap cleanup EXIT

xvfb_start "$wait_s" || { cat "$tmp/xvfb.log"; fail "Xvfb could not start a virtual display"; }
unset XMODIFIERS QT_IM_MODULE
# A desktop session has its bus; without one, the program's libraries would
# start a bus daemon of their own for this display, which outlives the
# program and is not what this test is about.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-session-bus"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../gui/lsan.supp:print_suppressions=0"

body_a=$'いつもお世話になっております。\n宜しくお願いします。'
body_b=今後ともどうぞよろしくお願いいたします。
# 63 double-byte characters and one single-byte one: 127 stored bytes.
body_127=$(printf 'あ%.0s' $(seq 63))!
body_manager=ご連絡ありがとうございます。
home="$tmp/home"
mkdir "$home"
"$make_collection" "$home" "$body_a" "$body_b" "" "$body_127" "$body_manager" ||
  fail "could not write the test collection"
[ "$(printf '%s' "$body_127" | iconv -f UTF-8 -t CP932 | wc -c)" -eq 127 ] || fail "the long body is not 127 bytes"

. "$here/../gui/xdotool-lib.sh"

key() { xdotool key --clearmodifiers --delay 60 "$@"; sleep 0.15; }

# run_copy INDEX PATH: starts the program with PATH as its search path,
# copies word INDEX (from 0) with the copy button, confirms, and ends the
# program with Escape. Sets rc (its exit code) and took_ms (from Escape to
# its end).
run_copy() {
  local index=$1 path=$2 main box start i
  (cd "$home" && exec env PATH="$path" PELUMO_CLIP_TEST="$tag" "$exe") >>"$tmp/app.log" 2>&1 &
  app_pid=$!
  window_named main PELUMO
  focus "$main"
  for ((i = 0; i < index; i++)); do key Down; done
  # From 閉じる, nine tabs reach the copy button.
  key Tab Tab Tab Tab Tab Tab Tab Tab Tab space
  window_named box 確認
  focus "$box"
  key Return
  gone "$box"
  focus "$main"
  start=$(now_ms)
  xdotool key --clearmodifiers Escape
  for i in $(seq 1 $((wait_s * 100))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.01
  done
  took_ms=$(($(now_ms) - start))
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within ${wait_s}s of Escape"
  wait "$app_pid"
  rc=$?
  app_pid=""
}

clipboard() { timeout "$wait_s" xclip -o -selection clipboard 2>/dev/null; }

# Another program takes the clipboard (and is ended again, leaving the
# clipboard without owner): every keeper of ours must go.
take_clipboard() {
  printf '%s' "$1" | xclip -quiet -selection clipboard -in >/dev/null 2>&1 &
  holder_pid=$!
  for i in $(seq 1 $((wait_s * 10))); do
    [ "$(clipboard)" = "$1" ] && break
    sleep 0.1
  done
  [ "$(clipboard)" = "$1" ] || fail "xclip could not take the clipboard"
}
release_clipboard() {
  xvfb_stop "$holder_pid"
  holder_pid=""
}

expect_ended_well() {
  [ "$rc" -eq 0 ] || fail "$1: the program ended with exit code $rc"
  echo "  $1: ended ${took_ms} ms after Escape"
}

# --- Kept after the end, replaced by the next copy, gone when another copies.

run_copy 0 "$PATH"
expect_ended_well "first copy"
[ "$(clipboard)" = "$body_a" ] || fail "after the end the clipboard holds \"$(clipboard)\", expected \"$body_a\""
clipboard_targets=$(timeout "$wait_s" xclip -o -selection clipboard -t TARGETS 2>/dev/null)
grep -qx UTF8_STRING <<<"$clipboard_targets" || fail "the kept text is not offered as UTF8_STRING: $clipboard_targets"
[ "$(ours | wc -l)" -eq 1 ] || fail "expected one keeper after the first copy, found: $(described $(ours))"
timeout "$wait_s" xclip -o -selection primary >/dev/null 2>&1 && fail "something of ours owns PRIMARY"

run_copy 1 "$PATH"
expect_ended_well "second copy"
[ "$(clipboard)" = "$body_b" ] || fail "after the second run the clipboard holds \"$(clipboard)\", expected \"$body_b\""
[ "$(ours | wc -l)" -eq 1 ] || fail "expected the second keeper alone, found: $(described $(ours))"

take_clipboard "ほかのプログラム"
none_of_ours "after another program copied"
release_clipboard
echo "  the keeper ended when another program copied"

# --- Cases in which the text cannot, or need not, be kept. Each ends the
# program at once with exit code 0; "kept" rows must still keep the text
# whole, "none" rows must leave nothing running at all.

stubs="$tmp/stubs"
mkdir -p "$stubs/none" "$stubs/fails" "$stubs/quits" "$stubs/hangs"
printf '#!/bin/sh\nexit 1\n' >"$stubs/fails/xclip"
printf '#!/bin/sh\nexit 0\n' >"$stubs/quits/xclip"
printf '#!/bin/sh\nexec /bin/sleep 60\n' >"$stubs/hangs/xclip"
chmod +x "$stubs"/*/xclip

#     what                                  word  PATH             text after the end
cases=(
  "empty body                             | 2 | $PATH          | none"
  "127-byte body of double-byte characters| 3 | $PATH          | $body_127"
  "xclip missing from PATH                | 0 | $stubs/none    | none"
  "keeper that fails at once              | 0 | $stubs/fails   | none"
  "keeper that exits at once, serving nothing | 0 | $stubs/quits | none"
  "keeper that never hands over           | 0 | $stubs/hangs   | none"
)
for row in "${cases[@]}"; do
  IFS='|' read -r what index path expected <<<"$row"
  what=$(echo $what) index=$(echo $index) path=$(echo $path) expected=$(echo $expected)
  run_copy "$index" "$path"
  expect_ended_well "$what"
  if [ "$expected" = none ]; then
    none_of_ours "$what"
    clipboard >/dev/null && fail "$what: the clipboard still holds \"$(clipboard)\""
  else
    [ "$(clipboard)" = "$expected" ] || fail "$what: the clipboard holds \"$(clipboard)\", expected \"$expected\""
    take_clipboard "次のコピー"
    none_of_ours "$what, after another program copied"
    release_clipboard
  fi
done

# --- With a clipboard manager: Qt's hand-over, and no keeper.

"$test_manager" >"$tmp/manager.log" 2>&1 &
manager_pid=$!
for i in $(seq 1 $((wait_s * 10))); do
  grep -qx ready "$tmp/manager.log" && break
  sleep 0.1
done
grep -qx ready "$tmp/manager.log" || fail "the test clipboard manager did not start: $(cat "$tmp/manager.log")"

run_copy 4 "$PATH"
expect_ended_well "copy with a clipboard manager"
none_of_ours "with a clipboard manager"
bytes=$(printf '%s' "$body_manager" | wc -c)
grep -qx "saved $bytes" "$tmp/manager.log" || fail "the clipboard manager was not handed the text: $(cat "$tmp/manager.log")"
[ "$(clipboard)" = "$body_manager" ] || fail "the clipboard manager serves \"$(clipboard)\", expected \"$body_manager\""

echo "PASS: copied text outlives the program on X11, with and without a clipboard manager"
