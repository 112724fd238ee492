#!/usr/bin/env bash
# The bash completion of vantrel-acq: what it offers after each kind of word.
# Usage: completion_check.sh COMPLETION_SCRIPT
set -uo pipefail
source "$1" || exit 1

failures=0
checks=0
# expect "COMMAND LINE WITH THE WORD BEING COMPLETED LAST" "OFFERED WORDS"
expect() {
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _vantrel_acq
    checks=$((checks + 1))
    local got="${COMPREPLY[*]}"
    if [[ "$got" != "$2" ]]; then
        echo "ÉCHEC : « $1 » propose « $got », attendu « $2 »"
        failures=$((failures + 1))
    fi
}

expect "vantrel-acq " "send reset read log autotest --simulation --fault --trace --help --version"
expect "vantrel-acq --simulation r" "reset read"
expect "vantrel-acq --fault " "no-card refused"
expect "vantrel-acq --simulation --fault=n" "no-card"
expect "vantrel-acq send " "SA1 SA2"
expect "vantrel-acq send SA1 " ""
expect "vantrel-acq --trace read EA" "EA0 EA1 EA2 EA3 EA4 EA5 EA6 EA7"
expect "vantrel-acq read EA2 --" "--range --count --interval --coeff --csv"
expect "vantrel-acq read EA2 --range " "10 5 2.5 1.25 1"
expect "vantrel-acq log EA2,EA5,EA" "EA2,EA5,EA0 EA2,EA5,EA1 EA2,EA5,EA3 EA2,EA5,EA4 EA2,EA5,EA6 EA2,EA5,EA7"
expect "vantrel-acq log ea2,EA" "ea2,EA0 ea2,EA1 ea2,EA3 ea2,EA4 ea2,EA5 ea2,EA6 ea2,EA7"
expect "vantrel-acq log EA" "EA0 EA1 EA2 EA3 EA4 EA5 EA6 EA7"
expect "vantrel-acq log EA2 --d" "--duration"
expect "vantrel-acq log EA2 --interval 1" "1ms 10ms 100ms 1s 10s 1min"
expect "vantrel-acq reset " ""

echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
