#!/usr/bin/env bash
# copy_x11_test.sh CLI
#
# pelumo-cli copy on a bare X display (no window manager, no clipboard
# manager): the body is on the CLIPBOARD after the command has ended, as the
# desktop's programs paste it, until another program copies; then nothing of
# ours is left running. A word given by a line of `list --all` is copied the
# same way. An empty body, no display and no keeper each end the command
# with its status and message and leave the clipboard as it was.
#
# The command's processes carry PELUMO_CLIP_TEST=<tag> in their environment;
# that is how the test finds what it left running.
set -uo pipefail

cli=${1:?usage: $0 CLI}
wait_s=10

fail() {
  echo "FAIL: $*"
  exit 1
}

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/need-lib.sh"
need_tools Xvfb xclip

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session
tag="cli-$$-$RANDOM"
holder_pid=""
. "$here/../clipboard/tagged.sh"

cleanup() {
  stop_ours
  xvfb_stop "$holder_pid"
  xvfb_cleanup
}
trap cleanup EXIT

xvfb_start "$wait_s" || { cat "$tmp/xvfb.log"; fail "Xvfb could not start a virtual display"; }
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../gui/lsan.supp:print_suppressions=0"

cd "$tmp" || fail "no scratch folder"
run() { env PELUMO_CLIP_TEST="$tag" "$cli" "$@" 2>"$tmp/err"; }
clipboard() { timeout "$wait_s" xclip -o -selection clipboard 2>/dev/null; }

# A line break is stored as CR LF and pasted as a line feed; ¥ is stored as
# its full-width form, which is what comes back.
body=$'いつもお世話になっております。\n宜しく ¥1,000'
pasted=$'いつもお世話になっております。\n宜しく ￥1,000'
run add-category 挨拶 >/dev/null || fail "add-category: $(cat "$tmp/err")"
run add 挨拶 朝 "$body" || fail "add: $(cat "$tmp/err")"
run add 挨拶 夜 おやすみなさい || fail "add: $(cat "$tmp/err")"
run add 挨拶 空 "" || fail "add of an empty body: $(cat "$tmp/err")"

run copy 挨拶 朝 || fail "copy ended with status $?: $(cat "$tmp/err")"
[ "$(clipboard)" = "$pasted" ] || fail "after copy the clipboard holds \"$(clipboard)\", expected \"$pasted\""
[ "$(clipboard)" = "$(run show 挨拶 朝)" ] || fail "the clipboard and show differ"
targets=$(timeout "$wait_s" xclip -o -selection clipboard -t TARGETS 2>/dev/null)
grep -qx UTF8_STRING <<<"$targets" || fail "the copied text is not offered as UTF8_STRING: $targets"
timeout "$wait_s" xclip -o -selection primary >/dev/null 2>&1 && fail "something of ours owns PRIMARY"
echo "  copy: the body is on the clipboard after the command ended"

line=$(run list --all | grep -P '^挨拶\t夜\t')
[ -n "$line" ] || fail "list --all has no line for 夜"
printf '%s\n' "$line" | run copy --line || fail "copy --line ended with status $?: $(cat "$tmp/err")"
[ "$(clipboard)" = おやすみなさい ] || fail "after copy --line the clipboard holds \"$(clipboard)\""
[ "$(ours | wc -l)" -eq 1 ] || fail "expected one keeper after two copies, found: $(described $(ours))"
echo "  copy --line: the word of a list line replaced the clipboard's text"

# Each of these leaves the clipboard with what it held.
stubs="$tmp/stubs"
mkdir -p "$stubs/none"
#   what                     | status | environment                          | arguments     | message
cases=(
  "an empty body             | 1 | env                                    | copy 挨拶 空   | the word's body is empty"
  "no such word              | 1 | env                                    | copy 挨拶 昼   | no word"
  "no display                | 2 | env -u DISPLAY -u WAYLAND_DISPLAY      | copy 挨拶 朝   | neither WAYLAND_DISPLAY nor DISPLAY"
  "xclip missing from PATH   | 2 | env PATH=$stubs/none                   | copy 挨拶 朝   | nothing could take the clipboard"
)
for row in "${cases[@]}"; do
  IFS='|' read -r what status environment arguments message <<<"$row"
  what=$(echo $what) status=$(echo $status) message=$(echo $message)
  # shellcheck disable=SC2086
  $environment PELUMO_CLIP_TEST="$tag" "$cli" $arguments 2>"$tmp/err"
  rc=$?
  [ "$rc" -eq "$status" ] || fail "$what: status $rc, expected $status ($(cat "$tmp/err"))"
  grep -qF "$message" "$tmp/err" || fail "$what: the message \"$(cat "$tmp/err")\" does not say \"$message\""
  [ "$(clipboard)" = おやすみなさい ] || fail "$what: the clipboard now holds \"$(clipboard)\""
  echo "  $what: status $rc, clipboard kept"
done

printf 'ほかのプログラム' | xclip -quiet -selection clipboard -in >/dev/null 2>&1 &
holder_pid=$!
none_of_ours "after another program copied"
echo "  the keeper ended when another program copied"
echo PASS
