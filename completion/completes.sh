#!/usr/bin/env bash
# Sources the completion as bash-completion would and asks it what it offers, in a scratch
# folder: usage: completes.sh COMPLETION RESDUMP.
set -euo pipefail
completion=$1
resdump_dir=$(cd "$(dirname "$2")" && pwd)
export PATH=$resdump_dir:$PATH
source "$completion"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir -p archive/1996 'with space'
touch archive/A.RES archive/b.res archive/C.Res archive/notes.txt archive/README

# Prints what completing the words (the last being the one under the cursor) offers, sorted.
offers() {
    COMP_WORDS=(resdump "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _resdump
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
    local want=$1 got
    shift
    got=$(offers "$@")
    if [[ $got != "$want" ]]; then
        printf 'completing "resdump %s" offered:\n%s\nexpected:\n%s\n' "$*" "$got" "$want" >&2
        exit 1
    fi
}

subcommands=$(resdump --help | sed -n 's/^  \([a-z0-9]\{1,\}\) .*/\1/p' | sort)
[[ $subcommands == *check* && $subcommands == *translate* ]]
expect "$subcommands" ""
expect "$(grep "^c" <<<"$subcommands")" c
expect "$(printf -- '--help\n--version\n')" --
expect "--jobs" check --jo
expect "$(printf -- '--overwrite\n')" translate --over
expect "$(printf 'archive/\nwith space/\n')" check ""
expect "$(printf 'archive/1996/\narchive/A.RES\narchive/C.Res\narchive/b.res\n' | sort)" check archive/
expect "archive/b.res" translate -o out archive/b
# After an option, what it takes: its choices, any file, a folder, or nothing to offer.
expect "$(printf 'cp437\nlatin-1\n')" info --title-encoding ""
expect "latin-1" json --title-encoding = l
expect "$(printf 'archive/\nwith space/\n')" translate -o ""
expect "$(printf 'archive/1996/\n')" verify --translations archive/
everything=$(printf 'archive/1996/\narchive/A.RES\narchive/C.Res\narchive/README\narchive/b.res\narchive/notes.txt\n' | sort)
expect "$everything" analyze --mask archive/
expect "$everything" csv --output archive/
expect "" check --jobs ""
expect "" analyze --band 1
echo "completion offers the subcommands, their options and their values, folders and .res files in any case"
