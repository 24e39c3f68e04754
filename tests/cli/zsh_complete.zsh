#!/usr/bin/env zsh
# zsh_complete.zsh FPATH_DIR LINE: prints, one a line, the matches that an
# interactive zsh offers when Tab is pressed after LINE, with the
# completion system started (compinit) and FPATH_DIR first in its fpath.
# The shell runs on a pseudo-terminal (zpty), as a person's does; each
# match is caught where the completion functions hand it to compadd.
zmodload zsh/zpty || exit 3
local dir=$1 cmdline=$2
local rc=$(mktemp -d)
cat > $rc/.zshrc <<RC
PS1='<ready>'
fpath=(${(q)dir} \$fpath)
autoload -Uz compinit
compinit -u -D
compadd() {
  local -a __hits
  builtin compadd -A __hits "\$@"
  (( \${#__hits} )) && print -rl -- "" "<match>"\${^__hits}
  builtin compadd "\$@"
}
RC
export ZDOTDIR=$rc
zpty shell zsh -i
local out all="" start=$SECONDS
# Reads the shell's output until it holds $1 (20 s at most: a guard
# against a hang).
read_until() {
  while [[ $all != *$1* ]] && (( SECONDS - start < 20 )); do
    zpty -r -t shell out && all+=$out || sleep 0.05
  done
}
read_until '<ready>'
zpty -w -n shell "$cmdline"$'\t'
zpty -w shell $'\C-u''print -r -- "<""done>"'
read_until $'<done>\r'
zpty -d shell
rm -rf $rc
[[ $all == *$'<done>\r'* ]] || { print -u2 "zsh did not finish completing: $all"; exit 4 }
print -r -- "$all" | tr -d '\r' | sed -n 's/^<match>//p' | sort -u
