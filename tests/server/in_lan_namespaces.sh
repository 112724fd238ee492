#!/bin/sh
# Runs a command in a small LAN of its own: two network namespaces joined
# by a veth pair, "server" (10.77.0.1, where the command runs) and "client"
# (10.77.0.2, reached with: nsenter -t "$LAN_CLIENT_PID" -n -m COMMAND).
# Each has its own /run, its own system bus (dbus-daemon), its own
# avahi-daemon on its veth end only, with the machine's static services
# hidden; the server side has its own rpcbind too. Nothing leaves the two
# namespaces: no multicast or broadcast reaches the machine's network.
# Everything started here is stopped at the end. Status 77 (skipped),
# saying why, when a namespace or a daemon cannot be had.
#   in_lan_namespaces.sh COMMAND [ARGUMENT]...
set -u
[ -n "${VANTREL_LAN_TRACE:-}" ] && set -x
here=$(cd "$(dirname "$0")" && pwd)
deadline=$(( 10 * ${VANTREL_WAIT_FACTOR:-1} ))
skip() { echo "SKIP: $*" >&2; exit 77; }

for tool in unshare nsenter ip dbus-daemon avahi-daemon rpcbind; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup-debian)"
done
[ "$(id -u)" -eq 0 ] || skip "the two namespaces and their daemons need root (CI runs as root)"

# Waits until the command given succeeds, within the deadline.
wait_for() {
    waited=0
    until "$@" >/dev/null 2>&1; do
        [ "$waited" -ge $(( deadline * 10 )) ] && return 1
        sleep 0.1
        waited=$(( waited + 1 ))
    done
}

# In the current namespace: a private /run, the machine's static avahi
# services hidden, a system bus and an avahi-daemon named $1 on $2.
# Their pids in /run/lan-pids.
start_side_daemons() {
    mount -t tmpfs -o mode=755 vantrel-lan /run || return 1
    mount -t tmpfs -o mode=755 vantrel-lan-services /etc/avahi/services || return 1
    mkdir -p /run/dbus /run/avahi-daemon
    dbus-daemon --config-file="$here/lan/dbus-system.conf" --nofork --nopidfile >/run/dbus.log 2>&1 &
    echo $! >/run/lan-pids
    wait_for test -S /run/dbus/system_bus_socket || return 1
    sed -e "s/@HOST@/$1/" -e "s/@INTERFACE@/$2/" "$here/lan/avahi-daemon.conf.in" >/run/avahi-daemon.conf
    avahi-daemon --file=/run/avahi-daemon.conf --no-drop-root --no-chroot --no-proc-title >/run/avahi.log 2>&1 &
    echo $! >>/run/lan-pids
    wait_for avahi-daemon --check || return 1
}

case "${VANTREL_LAN_SIDE:-}" in
client)
    # The client side's namespace: its daemons, then it waits until killed.
    ip link set lo up || exit 1
    wait_for ip link show vc0 || { echo "no veth end" >&2; exit 1; }
    ip addr add 10.77.0.2/24 brd + dev vc0 && ip link set vc0 up || exit 1
    start_side_daemons vantrel-client vc0 || { echo "client daemons do not start" >&2; exit 1; }
    touch /run/lan-ready
    trap 'kill $(cat /run/lan-pids) 2>/dev/null; wait; exit 0' TERM INT
    while :; do sleep 1; done
    ;;
server)
    ip link set lo up || skip "loopback cannot be brought up"
    # The client's namespaces, made from here: their veth end moved there.
    VANTREL_LAN_SIDE=client unshare --net --mount --propagation private "$0" &
    client=$!
    pids=""
    cleanup() {
        kill $pids 2>/dev/null
        kill "$client" 2>/dev/null
        wait 2>/dev/null
    }
    trap cleanup EXIT
    # Once the child has its namespace (not before: the veth end would stay here).
    other_namespace() { [ "$(readlink /proc/"$client"/ns/net)" != "$(readlink /proc/self/ns/net)" ]; }
    wait_for other_namespace || skip "the client's namespace is not made"
    wait_for ip link add vs0 type veth peer name vc0 netns "$client" || skip "no veth pair here"
    ip addr add 10.77.0.1/24 brd + dev vs0 && ip link set vs0 up || skip "the veth end cannot be brought up"
    if ! start_side_daemons vantrel-server vs0; then
        pids=$(cat /run/lan-pids 2>/dev/null)
        cat /run/dbus.log /run/avahi.log >&2 2>/dev/null
        skip "dbus-daemon or avahi-daemon does not start in the namespace"
    fi
    pids=$(cat /run/lan-pids)
    rpcbind -f &
    pids="$pids $!"
    wait_for rpcinfo -p 127.0.0.1 || skip "rpcbind does not start"
    wait_for nsenter -t "$client" -n -m test -e /run/lan-ready || skip "the client side does not start"
    # Both ends up before the command runs.
    link_up() { ip link show vs0 | grep -q "state UP"; }
    wait_for link_up || skip "the veth pair does not come up"
    export LAN_CLIENT_PID="$client"
    "$@"
    exit $?
    ;;
esac

unshare --net --mount --propagation private true 2>/dev/null || skip "no network namespace can be made here"
VANTREL_LAN_SIDE=server exec unshare --net --mount --propagation private "$0" "$@"
