#!/usr/bin/env bash
# bash_complete.bash LINE: prints, one a line, the matches that bash's
# completion offers when Tab is pressed after LINE. bash-completion's
# loader finds the completion of pelumo-cli on its own, where
# XDG_DATA_DIRS says the system's completions are.
source /usr/share/bash-completion/bash_completion
line=$1
# The words as bash hands them to a completion: split at blanks outside
# quotes, each kept as typed (quotes and backslashes in it).
COMP_WORDS=()
word="" quote=""
for ((i = 0; i < ${#line}; i++)); do
  c=${line:i:1}
  if [[ -n $quote ]]; then
    word+=$c
    [[ $c == "$quote" ]] && quote=""
  elif [[ $c == '\' ]]; then
    word+=$c${line:i+1:1}
    ((i++))
  elif [[ $c == "'" || $c == '"' ]]; then
    word+=$c quote=$c
  elif [[ $c == ' ' ]]; then
    [[ -n $word ]] && COMP_WORDS+=("$word")
    word=""
  else
    word+=$c
  fi
done
COMP_WORDS+=("$word")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
_completion_loader pelumo-cli
registered=$(complete -p pelumo-cli) || { echo "no completion for pelumo-cli was loaded" >&2; exit 5; }
function=$(sed -n 's/.*-F \([^ ]*\).*/\1/p' <<<"$registered")
COMPREPLY=()
"$function" pelumo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}" | sort -u
