#!/usr/bin/env bash
# check-completion.sh TAVRIX SOURCE_DIR: the bash completion of tavrix offers the program's
# subcommands, their options and the choices of options, as its --help gives them.
set -uo pipefail
tavrix=$1
src=$2
source /usr/share/bash-completion/bash_completion
source "$src/packaging/tavrix.bash-completion"
failures=0
# expect WANTED WORD...: completing the last word offers every name in WANTED.
expect() {
    local wanted=$1
    shift
    COMP_WORDS=("$tavrix" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tavrix
    local w
    for w in $wanted; do
        if [[ " ${COMPREPLY[*]} " != *" $w "* ]]; then
            echo "completing [$*]: \"$w\" missing from [${COMPREPLY[*]}]"
            failures=$((failures + 1))
        fi
    done
}
expect "digits letters regions features train eval" ""
expect "digits" di
expect "--order" digits --or
expect "labelling reading" digits --order ""
expect "text json tsv alto" letters --format ""
expect "auto normalised otsu sauvola" digits --threshold ""
expect "arabic persian ascii" digits --digits ""
expect "digits letters" train ""
expect "--data --types --scale" features --
expect "--models --json" eval --
exit $((failures > 0))
