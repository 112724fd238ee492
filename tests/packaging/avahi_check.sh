#!/bin/sh
# vantrel-scpi's Avahi service file: well-formed, valid against avahi's DTD
# where avahi-daemon is installed, and announcing the raw socket on 5025 and
# VXI-11 through the portmapper on 111. Nothing is announced: avahi-daemon
# is never started here (it would multicast on the machine's network).
#   avahi_check.sh SERVICE_FILE
set -eu
file=$1
xmllint --noout --nowarning "$file"
dtd=/usr/share/avahi/avahi-service.dtd
if [ -r "$dtd" ]; then xmllint --noout --dtdvalid "$dtd" "$file"; fi
port_of() {
    xmllint --nowarning --xpath "string(/service-group/service[type='$1']/port)" "$file"
}
status=0
for expected in _scpi-raw._tcp:5025 _vxi-11._tcp:111; do
    type=${expected%%:*}
    port=$(port_of "$type")
    if [ "$port" != "${expected#*:}" ]; then
        echo "FAIL: $type announced on port '$port', not ${expected#*:}" >&2
        status=1
    fi
done
exit $status
