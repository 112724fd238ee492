# shellcheck shell=bash
# Sourced by the completion checks: expect "LINE" "OFFERED" completes the
# last word of LINE with $completion (the function the script registers)
# and compares what it offers. finish ends the check with its status.
failures=0
checks=0
# complete LINE: COMPREPLY as bash would leave it at the end of LINE.
complete_line() {
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$completion"
}
expect() {
    complete_line "$1"
    checks=$((checks + 1))
    local got="${COMPREPLY[*]}"
    if [[ "$got" != "$2" ]]; then
        echo "ÉCHEC : « $1 » propose « $got », attendu « $2 »"
        failures=$((failures + 1))
    fi
}
# The words the completion offers after LINE, one a line, sorted.
offered() {
    complete_line "$1"
    printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
# The program is the judge, not the completion script: offers_as_help LINE
# HELP_WORDS checks that the options offered after LINE are exactly the
# --options of the program's --help lines that start with HELP_WORDS (with
# the lines that continue them); --help and --version go without saying.
offers_as_help() {
    local named
    named=$("$program" --help | awk -v start="$2" '
        index($0, start) == 1 { on = 1; print; next }
        on && /^       / { print; next }
        { on = 0 }' | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
    checks=$((checks + 1))
    local offers
    offers=$(offered "$1" | grep -vx -e --help -e --version)
    if [[ -z $named || $offers != "$named" ]]; then
        echo "ÉCHEC : « $1 » propose « $(tr '\n' ' ' <<<"$offers") », --help nomme « $(tr '\n' ' ' <<<"$named") »"
        failures=$((failures + 1))
    fi
}
# each_offered_runs LINE COMMAND: every word offered after LINE, put in
# COMMAND for {}, is accepted by the program (status 0).
each_offered_runs() {
    local word
    while read -r word; do
        checks=$((checks + 1))
        if ! out=$(eval "${2//\{\}/$word}" 2>&1); then
            echo "ÉCHEC : « $1 » propose « $word », refusé : $out"
            failures=$((failures + 1))
        fi
    done < <(offered "$1")
}
finish() {
    echo "$((checks - failures)) passed, $failures failed"
    ((failures == 0))
}
