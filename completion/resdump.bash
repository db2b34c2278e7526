# bash completion for resdump: its subcommands, each subcommand's options, the values an option
# takes (its choices, files, folders), and as arguments the folders and the files whose names end
# in .res in any letter case. All of it comes from the resdump being completed (its --help), so
# that it is always its own.

_resdump_words() {
    # The names in the first column of a --help section: "  info   summary..." or
    # "  -j,--jobs UINT   ...".
    "$@" --help 2>/dev/null | sed -n 's/^  \(-[a-zA-Z],\)\{0,1\}\([-a-z0-9]\{1,\}\).*/\1\2/p' |
        tr ',' '\n'
}

# What the option $3 of subcommand $2 takes, as its --help names it ("FOLDER", "[CARRIER=]FILE",
# "cp437|latin-1"); nothing for a flag. A name is followed by its value after one space, by its
# description after several.
_resdump_value_of() {
    local names value
    while read -r names value; do
        [[ ,$names, == *,"$3",* ]] && printf '%s\n' "${value%%:*}" && return
    done < <("$1" "$2" --help 2>/dev/null |
        sed -n 's/^  \(-[-a-zA-Z,]*\) \([^ ][^ ]*\).*/\1 \2/p')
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
    # The value of the option before the cursor, written after it or after =.
    local option=${COMP_WORDS[COMP_CWORD - 1]} value=""
    [[ $option == "=" && COMP_CWORD -gt 1 ]] && option=${COMP_WORDS[COMP_CWORD - 2]}
    [[ $option == -* ]] && value=$(_resdump_value_of "$program" "$sub" "$option")
    if [[ -z $value && $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_resdump_words "$program" "$sub" |
            grep '^-')" -- "$cur")
        return
    fi
    local IFS=$'\n' name
    COMPREPLY=()
    case $value in
    "") ;;
    *"|"*)
        mapfile -t COMPREPLY < <(compgen -W "${value//|/$'\n'}" -- "$cur")
        return
        ;;
    *FILE | OUT | IMAGE | CATALOGUE)
        for name in $(compgen -d -- "$cur"); do
            COMPREPLY+=("$name/")
        done
        for name in $(compgen -f -- "$cur"); do
            [[ -f $name ]] && COMPREPLY+=("$name")
        done
        compopt -o nospace -o filenames 2>/dev/null
        return
        ;;
    FOLDER | DIR)
        for name in $(compgen -d -- "$cur"); do
            COMPREPLY+=("$name/")
        done
        compopt -o nospace -o filenames 2>/dev/null
        return
        ;;
    *) return ;; # a number, a frequency, a text: nothing to offer
    esac
    # Folders, and files named as result files in any letter case.
    for name in $(compgen -d -- "$cur"); do
        COMPREPLY+=("$name/")
    done
    for name in $(compgen -f -- "$cur"); do
        [[ -f $name && ${name,,} == *.res ]] && COMPREPLY+=("$name")
    done
    compopt -o nospace -o filenames 2>/dev/null
}

complete -F _resdump resdump
