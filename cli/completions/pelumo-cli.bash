# bash completion for pelumo-cli: commands, options, and the names of the
# categories and the titles of their words, read with pelumo-cli list from
# the data file that the command line names (--file) or ./pelumo.vek.

# Prints the lines of `pelumo-cli [--file F] list [CATEGORY]`, one field each:
# the names (field 2) or the titles (field 1).
_pelumo_cli_list() {
    local field=$1
    shift
    command pelumo-cli "$@" 2>/dev/null | cut -f "$field"
}

# Adds the matches of $cur among the lines on standard input to COMPREPLY
# (fed by redirection, not a pipe, so that it runs in this shell),
# each quoted for the shell when it needs to be.
_pelumo_cli_add_lines() {
    local line
    while IFS= read -r line; do
        [[ -n $line && $line == "$cur"* ]] || continue
        if [[ $line == *[[:space:]\'\"\\\$\`\;\&\|\<\>\(\)\*\?\[\]\{\}\#\~\!]* ]]; then
            COMPREPLY+=("$(printf '%q' "$line")")
        else
            COMPREPLY+=("$line")
        fi
    done
}

_pelumo_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="list show copy add add-category edit delete rename-category delete-category export import check compact"
    local command="" word i
    local -a file=() args=()
    COMPREPLY=()

    # What the line holds before the word being completed: the data file,
    # the command and its arguments (option values skipped).
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --file)
                file=(--file "${COMP_WORDS[i + 1]}")
                ((i++))
                ;;
            --file=*) file=("$word") ;;
            --title | --body | --format | -o | --output) ((i++)) ;;
            --) ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=$word
                else
                    args+=("$word")
                fi
                ;;
        esac
    done

    case $prev in
        --file | -o | --output)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return 0
            ;;
        --format)
            COMPREPLY=($(compgen -W "json tsv" -- "$cur"))
            return 0
            ;;
        --title | --body)
            return 0
            ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--file --help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return 0
    fi

    if [[ $cur == -* ]]; then
        local options="--help --file"
        case $command in
            list) options+=" --all" ;;
            show | copy | delete) options+=" --line" ;;
            edit) options+=" --line --title --body" ;;
            export) options+=" --format --output -o" ;;
            compact) options+=" --salvage" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi

    local n=${#args[@]}
    case $command in
        list | show | copy | add | edit | delete | rename-category | delete-category)
            if ((n == 0)); then
                if [[ $cur == \#* ]]; then
                    _pelumo_cli_add_lines < <(_pelumo_cli_list 1 "${file[@]}" list | sed 's/^/#/')
                else
                    _pelumo_cli_add_lines < <(_pelumo_cli_list 2 "${file[@]}" list)
                fi
            elif ((n == 1)) && [[ $command == @(show|copy|edit|delete) ]]; then
                # The category as the shell will pass it, its quotes or
                # backslashes removed (never evaluated: completing runs
                # nothing that the line holds).
                local category=${args[0]}
                case $category in
                    \'*\' | \"*\") category=${category:1:${#category}-2} ;;
                    *) category=$(printf '%s' "$category" | sed 's/\\\(.\)/\1/g') ;;
                esac
                _pelumo_cli_add_lines < <(_pelumo_cli_list 1 "${file[@]}" list "$category")
            fi
            ;;
        import)
            if ((n == 0)); then
                COMPREPLY=($(compgen -f -- "$cur"))
                compopt -o filenames 2>/dev/null
            fi
            ;;
    esac
    return 0
}

complete -F _pelumo_cli pelumo-cli
