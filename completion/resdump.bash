# bash completion for resdump: its subcommands, each subcommand's options, and as arguments the
# folders and the files whose names end in .res in any letter case. The subcommands and options
# come from the resdump being completed (its --help), so that they are always its own.

_resdump_words() {
    # The names in the first column of a --help section: "  info   summary..." or
    # "  -j,--jobs UINT   ...".
    "$@" --help 2>/dev/null | sed -n 's/^  \(-[a-zA-Z],\)\{0,1\}\([-a-z]\{1,\}\).*/\1\2/p' |
        tr ',' '\n'
}

_resdump() {
    local cur=${COMP_WORDS[COMP_CWORD]} program=${COMP_WORDS[0]} sub="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -*) ;;
        *)
            sub=${COMP_WORDS[i]}
            break
            ;;
        esac
    done
    if [[ -z $sub ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$(_resdump_words "$program" |
                grep -v '^-')" -- "$cur")
        fi
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_resdump_words "$program" "$sub" |
            grep '^-')" -- "$cur")
        return
    fi
    # Folders, and files named as result files in any letter case.
    local IFS=$'\n' name
    COMPREPLY=()
    for name in $(compgen -d -- "$cur"); do
        COMPREPLY+=("$name/")
    done
    for name in $(compgen -f -- "$cur"); do
        [[ -f $name && ${name,,} == *.res ]] && COMPREPLY+=("$name")
    done
    compopt -o nospace -o filenames 2>/dev/null
}

complete -F _resdump resdump
