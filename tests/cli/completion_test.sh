#!/usr/bin/env bash
# completion_test.sh PELUMO_CLI BUILD_DIR: installs pelumo-cli's shell
# completions with cmake --install (under /usr, as the package does, and
# under another prefix), and has bash, zsh and fish each load them from
# where they were installed, the way the shell finds them on its own, and
# complete a command, its options, the categories and the titles of a
# real data file (and of another one that --file names).
set -euo pipefail
cli=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in bash zsh fish cmake; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
loader=/usr/share/bash-completion/bash_completion
[ -f "$loader" ] || fail "bash-completion is not installed (scripts/install-deps.sh installs it)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/data"
ln -s "$(realpath "$cli")" "$work/bin/pelumo-cli"
export PATH="$work/bin:$PATH" LC_ALL=C.UTF-8 HOME="$work"

# The completions where the package puts them, and where an install under
# /usr/local does.
DESTDIR="$work/dest" cmake --install "$build" --component completions --prefix /usr >/dev/null
cmake --install "$build" --component completions --prefix "$work/local" >/dev/null
usr="$work/dest/usr/share"
for f in "$usr/bash-completion/completions/pelumo-cli" "$usr/zsh/vendor-completions/_pelumo-cli" \
         "$usr/fish/vendor_completions.d/pelumo-cli.fish" "$work/local/share/bash-completion/completions/pelumo-cli" \
         "$work/local/share/zsh/site-functions/_pelumo-cli" "$work/local/share/fish/vendor_completions.d/pelumo-cli.fish"; do
  [ -f "$f" ] || fail "cmake --install did not install $f"
done
# Debian's zsh looks in /usr/share/zsh/vendor-completions; zsh elsewhere
# in its prefix's site-functions.
zsh -fc 'print -l $fpath' | grep -qxF /usr/share/zsh/vendor-completions ||
  fail "this zsh does not look in /usr/share/zsh/vendor-completions"

cd "$work/data"
pelumo-cli add-category 挨拶 >/dev/null
pelumo-cli add-category 'two words' >/dev/null
pelumo-cli add 挨拶 朝 おはよう
pelumo-cli add 'two words' 'a title' b
pelumo-cli --file other.vek add-category elsewhere >/dev/null

# Each shell: the matches for a line, one a line, sorted.
bash_complete() { XDG_DATA_DIRS="$usr" bash --norc --noprofile "$here/bash_complete.bash" "$1"; }
zsh_complete() { zsh -f "$here/zsh_complete.zsh" "$usr/zsh/vendor-completions" "$1"; }
fish_complete() {
  XDG_DATA_DIRS="$usr" XDG_CONFIG_HOME="$work/config" fish -c 'complete -C $argv[1]' "$1" | cut -f 1 | sort -u
}

# expect SHELL LINE WANTED...: every WANTED is among the matches.
expect() {
  local shell=$1 line=$2
  shift 2
  local got
  got=$("${shell}_complete" "$line") || fail "$shell could not complete '$line'"
  for want in "$@"; do
    grep -qxF -- "$want" <<<"$got" || fail "$shell: '$line' + Tab offers
$got
without '$want'"
  done
}
# expect_none SHELL LINE UNWANTED...: no UNWANTED is among the matches.
expect_none() {
  local shell=$1 line=$2
  shift 2
  local got
  got=$("${shell}_complete" "$line") || fail "$shell could not complete '$line'"
  for unwanted in "$@"; do
    if grep -qxF -- "$unwanted" <<<"$got"; then fail "$shell: '$line' + Tab offers '$unwanted'"; fi
  done
}

for shell in bash zsh fish; do
  expect "$shell" 'pelumo-cli del' delete delete-category
  expect "$shell" 'pelumo-cli ren' rename-category
  expect "$shell" 'pelumo-cli edit 挨拶 朝 --' --title --body --line
  expect "$shell" 'pelumo-cli export --format ' json tsv
  expect "$shell" 'pelumo-cli show ' 挨拶
  expect "$shell" 'pelumo-cli show 挨拶 ' 朝
  expect "$shell" 'pelumo-cli --file other.vek delete-category ' elsewhere
  expect_none "$shell" 'pelumo-cli --file other.vek delete-category ' 挨拶
done
# A name with a space comes quoted, as each shell quotes it; fish hands
# the text over and quotes it itself.
expect bash 'pelumo-cli rename-category tw' 'two\ words'
expect zsh 'pelumo-cli rename-category tw' 'two\ words'
expect fish 'pelumo-cli rename-category tw' 'two words'
expect bash "pelumo-cli edit 'two words' " 'a\ title'
expect zsh "pelumo-cli edit 'two words' " 'a\ title'
expect bash 'pelumo-cli show two\ words ' 'a\ title'
expect fish "pelumo-cli edit 'two words' " 'a title'

echo "completion: bash, zsh and fish complete pelumo-cli"
