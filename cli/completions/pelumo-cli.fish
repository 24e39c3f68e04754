# fish completion for pelumo-cli: commands, options, and the names of the
# categories and the titles of their words, read with pelumo-cli list from
# the data file that the command line names (--file) or ./pelumo.vek.

set -l pelumo_commands list show copy add add-category edit delete rename-category delete-category export import check compact

# The words of the command line after the command, options and their
# values left out; the data file as --file names it in $__pelumo_cli_file.
function __pelumo_cli_arguments
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l command
    set -l arguments
    set -g __pelumo_cli_file
    while set -q tokens[1]
        switch $tokens[1]
            case --file
                set -q tokens[2]; and set -g __pelumo_cli_file --file $tokens[2]
                set -e tokens[1]
            case '--file=*'
                set -g __pelumo_cli_file $tokens[1]
            case --title --body --format -o --output
                set -e tokens[1]
            case '-*'
            case '*'
                set -a arguments $tokens[1]
        end
        set -e tokens[1]
    end
    string join \n -- $arguments
end

# Whether the word being completed is argument $argv[1] of the command
# (the command itself is argument 0).
function __pelumo_cli_argument_is
    set -l arguments (__pelumo_cli_arguments)
    test (count $arguments) -eq $argv[1]
end

function __pelumo_cli_categories
    __pelumo_cli_arguments >/dev/null
    pelumo-cli $__pelumo_cli_file list 2>/dev/null | while read -l -d \t id name
        printf '%s\tcategory #%s\n' $name $id
    end
end

function __pelumo_cli_titles
    set -l arguments (__pelumo_cli_arguments)
    pelumo-cli $__pelumo_cli_file list $arguments[2] 2>/dev/null | cut -f 1
end

complete -c pelumo-cli -f
complete -c pelumo-cli -l file -r -F -d 'The data file'
complete -c pelumo-cli -s h -l help -d 'Describe the program or the command'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -l version -d 'Print the version'

complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a list -d 'Categories, the words of a category, or every word'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a show -d "Print a word's body"
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a copy -d "Put a word's body on the desktop clipboard"
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a add -d 'Add a word at the end of a category'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a add-category -d 'Add a category at the end'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a edit -d "Change a word's title or body in place"
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a delete -d 'Delete a word'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a rename-category -d 'Rename a category'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a delete-category -d 'Delete a category and all its words'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a export -d 'Write every category and word'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a import -d 'Add the categories and words of an export file'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a check -d 'Walk every chain and report each problem'
complete -c pelumo-cli -n "not __fish_seen_subcommand_from $pelumo_commands" -a compact -d 'Rewrite the file with only its reachable records'

complete -c pelumo-cli -n '__fish_seen_subcommand_from list' -l all -d 'Every word of every category'
complete -c pelumo-cli -n '__fish_seen_subcommand_from show copy delete edit' -l line -d 'Take the word from a line of list --all on standard input'
complete -c pelumo-cli -n '__fish_seen_subcommand_from edit' -l title -x -d 'The new title'
complete -c pelumo-cli -n '__fish_seen_subcommand_from edit' -l body -x -d 'The new body, or - for standard input'
complete -c pelumo-cli -n '__fish_seen_subcommand_from export' -l format -x -a 'json tsv' -d 'The format'
complete -c pelumo-cli -n '__fish_seen_subcommand_from export' -s o -l output -r -F -d 'Write to a file'
complete -c pelumo-cli -n '__fish_seen_subcommand_from compact' -l salvage -d 'Keep what can be reached of a damaged file'

complete -c pelumo-cli -n '__fish_seen_subcommand_from list show copy add edit delete rename-category delete-category; and __pelumo_cli_argument_is 1' -a '(__pelumo_cli_categories)'
complete -c pelumo-cli -n '__fish_seen_subcommand_from show copy edit delete; and __pelumo_cli_argument_is 2' -a '(__pelumo_cli_titles)' -d 'title'
complete -c pelumo-cli -n '__fish_seen_subcommand_from import; and __pelumo_cli_argument_is 1' -F
