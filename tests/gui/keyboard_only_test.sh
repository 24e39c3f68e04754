#!/usr/bin/env bash
# keyboard_only_test.sh EXE
#
# Runs the real program on a virtual X display and uses it from the
# keyboard only, as a person would: starting from the focus on 閉じる it
# tabs to the category 追加 button, adds a category with a Japanese name,
# tabs to the word 追加 button, adds a word with a Japanese title and body,
# tabs to the copy button, copies the body, dismisses the confirmation,
# opens the About box from the context menu (Shift+F10, then the Menu key,
# each followed by the item's access key) and closes it, and closes the
# window with Escape. Then it checks what reached the X clipboard and what
# reached pelumo.vek.
#
# Fails when the machine has no virtual display to offer: Xvfb, xdotool or
# xclip missing (scripts/install-deps.sh installs them), or an Xvfb that
# does not start.
set -uo pipefail

exe=${1:?usage: $0 EXE}
wait_s=10

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/need-lib.sh"
need_tools Xvfb xdotool xclip xmodmap
[ -x "$exe" ] || { echo "FAIL: $exe is not an executable"; exit 1; }
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

. "$here/../../scripts/xvfb-lib.sh"
xvfb_session

fail() {
  echo "FAIL: $*"
  if [ -s "$tmp/app.log" ]; then
    echo "--- program output"
    cat "$tmp/app.log"
  fi
  exit 1
}

xvfb_start_or_fail "$wait_s"
unset XMODIFIERS QT_IM_MODULE

# In a sanitized build, leave alone what the desktop's libraries keep.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"

category=分類テスト
title=挨拶
body=いつもお世話になっております。

# The virtual keyboard has no keys for Japanese characters. Left to itself,
# xdotool would change the keymap for each character as it types, and a
# key could arrive before the program has taken the new mapping. Instead,
# every character the test types gets a free keycode of its own before the
# program starts, so the keymap never changes while it runs.
keysyms=$(python3 -c 'import sys; print(" ".join("U%04X" % ord(c) for c in dict.fromkeys(sys.argv[1])))' \
  "$category$title$body")
# Free keycodes first, then those of the multimedia keys (XF86…), which
# nothing here presses.
mapfile -t free < <(xmodmap -pke | awk 'NF == 3 { print $2 }'; xmodmap -pke | awk '$4 ~ /^XF86/ { print $2 }')
mapping=()
n=0
for sym in $keysyms; do
  [ "$n" -lt "${#free[@]}" ] || fail "the virtual keyboard has too few free keycodes for the test's characters"
  mapping+=(-e "keycode ${free[$n]} = $sym $sym")
  n=$((n + 1))
done
xmodmap "${mapping[@]}" || fail "could not give the test's characters keys of their own"

mkdir "$tmp/home"
(cd "$tmp/home" && exec "$exe") >"$tmp/app.log" 2>&1 &
app_pid=$!

. "$here/xdotool-lib.sh"

key() { xdotool key --clearmodifiers --delay 60 "$@"; sleep 0.15; }

type_text() { xdotool type --clearmodifiers --delay 60 -- "$1"; sleep 0.2; }

window_named main PELUMO
focus "$main"

# From 閉じる: the combo box, the list, then the category 追加 button.
key Tab Tab Tab space
window_named dlg 分類追加
focus "$dlg"
type_text "$category"
key Return
gone "$dlg" 分類追加
focus "$main"

# From the category 追加 button: 編集, 削除, then the word 追加 button.
key Tab Tab Tab space
window_named dlg 単語追加
focus "$dlg"
type_text "$title"
key Tab
type_text "$body"
key Return
gone "$dlg" 単語追加
focus "$main"

# From the word 追加 button: 編集, 削除, then the copy button.
key Tab Tab Tab space
window_named box 確認
focus "$box"
key Return
gone "$box" 確認
focus "$main"

# The program owns the clipboard while it runs, so read it now.
clip=$(timeout "$wait_s" xclip -o -selection clipboard 2>/dev/null) || fail "the clipboard holds no text"
[ "$clip" = "$body" ] || fail "the clipboard holds \"$clip\", expected \"$body\""

# The context menu at the focused control, from the keyboard alone: its
# About item by the access key A, the About box closed with Enter on OK.
about=PELUMOのﾊﾞｰｼﾞｮﾝ情報
for menu_key in shift+F10 Menu; do
  key "$menu_key"
  key a
  window_named box "$about"
  focus "$box"
  key Return
  gone "$box" "$about"
  focus "$main"
done

key Escape
for i in $(seq 1 $((wait_s * 10))); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Escape did not end the program"
wait "$app_pid"
rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "the program ended with exit code $rc"

# The empty store (548 bytes), a category node and record (36 + 68) and a
# word node and record (36 + 192).
vek="$tmp/home/pelumo.vek"
[ -f "$vek" ] || fail "pelumo.vek was not created"
size=$(stat -c %s "$vek")
[ "$size" -eq $((548 + 36 + 68 + 36 + 192)) ] || fail "pelumo.vek is $size bytes, expected 880"

# The texts are stored as Shift_JIS.
contains() {
  local needle
  needle=$(printf '%s' "$1" | iconv -f UTF-8 -t CP932) || return 1
  LC_ALL=C grep -qaF -- "$needle" "$vek"
}
contains "$category" || fail "pelumo.vek does not hold the category name in Shift_JIS"
contains "$title" || fail "pelumo.vek does not hold the title in Shift_JIS"
contains "$body" || fail "pelumo.vek does not hold the body in Shift_JIS"

echo "PASS: category, word, clipboard copy and About box through the keyboard"
