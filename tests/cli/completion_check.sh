#!/usr/bin/env bash
# The bash completion of vantrel-acq: what it offers after each kind of word.
# Usage: completion_check.sh COMPLETION_SCRIPT PROGRAM
set -uo pipefail
source "$1" || exit 1
program=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR=$scratch

completion=_vantrel_acq
# shellcheck source=../support/completion_expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/completion_expect.sh"

expect "vantrel-acq " "send reset read log capture autotest wave --simulation --fault --trace --help --version"
expect "vantrel-acq --simulation r" "reset read"
expect "vantrel-acq --fault " "no-card refused"
expect "vantrel-acq --simulation --fault=n" "no-card"
expect "vantrel-acq send " "SA1 SA2"
expect "vantrel-acq send SA1 " ""
expect "vantrel-acq --trace read EA" "EA0 EA1 EA2 EA3 EA4 EA5 EA6 EA7"
expect "vantrel-acq read EA2 --" "--range --count --interval --coeff --csv --realtime"
expect "vantrel-acq log EA2 --" "--range --interval --count --duration --output --coeff --utc --wide --realtime"
expect "vantrel-acq read EA2 --range " "10 5 2.5 1.25 1"
expect "vantrel-acq log EA2,EA5,EA" "EA2,EA5,EA0 EA2,EA5,EA1 EA2,EA5,EA3 EA2,EA5,EA4 EA2,EA5,EA6 EA2,EA5,EA7"
expect "vantrel-acq log ea2,EA" "ea2,EA0 ea2,EA1 ea2,EA3 ea2,EA4 ea2,EA5 ea2,EA6 ea2,EA7"
expect "vantrel-acq log EA" "EA0 EA1 EA2 EA3 EA4 EA5 EA6 EA7"
expect "vantrel-acq log EA2 --d" "--duration"
expect "vantrel-acq log EA2 --interval 1" "1ms 10ms 100ms 1s 10s 1min"
expect "vantrel-acq capture EA0,EA" "EA0,EA1 EA0,EA2 EA0,EA3 EA0,EA4 EA0,EA5 EA0,EA6 EA0,EA7"
expect "vantrel-acq capture EA0 --" "--trigger --count --interval --pretrigger --hysteresis --timeout --range --output --coeff --utc --wide --realtime"
expect "vantrel-acq capture EA0 --trigger EA3:" "EA3:rising: EA3:falling:"
expect "vantrel-acq capture EA0 --pretrigger " "0 10 25 50 75 90"
expect "vantrel-acq reset " ""
expect "vantrel-acq wave " "SA1 SA2 SA1,SA2"
expect "vantrel-acq wave SA1 r" "ramp-up ramp-down"
expect "vantrel-acq wave SA1 sine --p" "--period --phase --periods"
expect "vantrel-acq wave SA1 sine --frequency " ""

# What the program itself says and accepts.
offers_as_help "vantrel-acq read EA2 --" "  read EAn"
offers_as_help "vantrel-acq log EA2 --" "  log EAn"
offers_as_help "vantrel-acq wave SA1 sine --" "  wave SA1"
offers_as_help "vantrel-acq capture EA0 --" "  capture EAn"
offers_as_help "vantrel-acq --" "Utilisation : "
each_offered_runs "vantrel-acq send " '"$program" --simulation send {} 0x800'
each_offered_runs "vantrel-acq read EA" '"$program" --simulation read {} --count 1'
each_offered_runs "vantrel-acq read EA2 --range " '"$program" --simulation read EA2 --range {}'
each_offered_runs "vantrel-acq log EA2 --interval " '"$program" --simulation read EA2 --interval {} --count 1'
each_offered_runs "vantrel-acq capture EA0 --pretrigger " \
  '"$program" --simulation capture EA2 --trigger EA2:falling:0 --count 10 --interval 0 --pretrigger {} --timeout 1ms; [ $? -ne 2 ]'
each_offered_runs "vantrel-acq --fault " '"$program" --simulation --fault={} --help'
each_offered_runs "vantrel-acq wave " '"$program" --simulation wave {} dc --offset 1V --duration 1ms'
printf '0\n1\n' >"$scratch/table.csv"
each_offered_runs "vantrel-acq wave SA1 " \
  '"$program" --simulation wave SA1 {} --duration 1ms $(case {} in arb) echo --file "$scratch/table.csv" ;; dc) ;; *) echo --frequency 250Hz ;; esac)'

finish
