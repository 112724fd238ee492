# shellcheck shell=bash
# Sourced by the completion checks: expect "LINE" "OFFERED" completes the
# last word of LINE with $completion (the function the script registers)
# and compares what it offers. finish ends the check with its status.
failures=0
checks=0
expect() {
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$completion"
    checks=$((checks + 1))
    local got="${COMPREPLY[*]}"
    if [[ "$got" != "$2" ]]; then
        echo "ÉCHEC : « $1 » propose « $got », attendu « $2 »"
        failures=$((failures + 1))
    fi
}
finish() {
    echo "$((checks - failures)) passed, $failures failed"
    ((failures == 0))
}
