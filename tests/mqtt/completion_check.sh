#!/usr/bin/env bash
# The bash completion of vantrel-mqtt: its options and their values.
# Usage: completion_check.sh COMPLETION_SCRIPT PROGRAM
set -uo pipefail
source "$1" || exit 1
program=$2
completion=_vantrel_mqtt
# shellcheck source=../support/completion_expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/completion_expect.sh"

expect "vantrel-mqtt " "--simulation --fault --trace --broker --group --node --inputs --range --rate --block --payload --buffer --cafile --cert --key --credentials --help --version"
expect "vantrel-mqtt --simulation --c" "--cafile --cert --credentials"
expect "vantrel-mqtt --payload " "sparkplug json"
expect "vantrel-mqtt --range " "10 5 2.5 1.25 1"
expect "vantrel-mqtt --broker " "mqtt://localhost:1883 mqtts://localhost:8883"
expect "vantrel-mqtt --broker mqtts" "mqtts://localhost:8883"
expect "vantrel-mqtt --inputs EA7" "EA7"
expect "vantrel-mqtt --simulation --fault=n" "no-card"
# What the program itself says.
offers_as_help "vantrel-mqtt --" "Utilisation : "
finish
