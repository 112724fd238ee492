#!/usr/bin/env bash
# The bash completion of vantrel-scpi: its options and their values.
# Usage: completion_check.sh COMPLETION_SCRIPT PROGRAM
set -uo pipefail
source "$1" || exit 1
program=$2
completion=_vantrel_scpi
# shellcheck source=../support/completion_expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/completion_expect.sh"

expect "vantrel-scpi " "--simulation --fault --trace --listen --allow --max-clients --write-timeout --idle-timeout --memory --no-vxi11 --realtime --announce --http --web-control --help --version"
expect "vantrel-scpi --simulation --no" "--no-vxi11"
expect "vantrel-scpi --simulation --m" "--max-clients --memory"
expect "vantrel-scpi --memory " "16 48 256"
expect "vantrel-scpi --simulation --fault " "no-card refused"
expect "vantrel-scpi --simulation --fault=r" "refused"
expect "vantrel-scpi --listen " "127.0.0.1:5025 [::1]:5025 0.0.0.0:5025 [::]:5025"
expect "vantrel-scpi --listen 127" "127.0.0.1:5025"
expect "vantrel-scpi --allow " "127.0.0.0/8 ::1"
expect "vantrel-scpi --max-clients " "1 8 16 32"
expect "vantrel-scpi --idle-t" "--idle-timeout"
expect "vantrel-scpi --http " "80 8080"
expect "vantrel-scpi --idle-timeout " "0 300 3600"
# What the program itself says.
offers_as_help "vantrel-scpi --" "Utilisation : "
finish
