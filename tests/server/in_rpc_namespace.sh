#!/bin/sh
# Runs a command beside an rpcbind the check owns. Where it can, in a
# network namespace of its own, where only loopback exists, with a private
# /run and its own rpcbind on port 111, stopped afterwards: the VXI-11
# checks then never touch the machine's network or its rpcbind. Root makes
# the namespace (CI runs as root); otherwise a user namespace is tried.
# Where no namespace can be made (a container without the right), as root,
# on the machine itself: its rpcbind if one runs, else one started here and
# stopped afterwards (CTest's lock "rpcbind" keeps two such checks apart).
# RPCBIND_PID names the rpcbind the command may stop, empty when it is the
# machine's own. Status 77 (skipped), saying why, when none of this works.
#   in_rpc_namespace.sh COMMAND [ARGUMENT]...
set -u
deadline=$(( 10 * ${VANTREL_WAIT_FACTOR:-1} ))
command -v rpcbind >/dev/null || { echo "SKIP: rpcbind is not installed (scripts/setup-debian)" >&2; exit 77; }

rpcbind_answers() { rpcinfo -p 127.0.0.1 >/dev/null 2>&1; }

# Starts rpcbind in the foreground, waits for it to answer; its pid in
# rpcbind_pid.
start_rpcbind() {
    rpcbind -f &
    rpcbind_pid=$!
    trap 'kill "$rpcbind_pid" 2>/dev/null; wait "$rpcbind_pid" 2>/dev/null' EXIT
    waited=0
    until rpcbind_answers; do
        if ! kill -0 "$rpcbind_pid" 2>/dev/null || [ "$waited" -ge $(( deadline * 10 )) ]; then
            echo "SKIP: rpcbind does not start" >&2
            exit 77
        fi
        sleep 0.1
        waited=$(( waited + 1 ))
    done
    export RPCBIND_PID="$rpcbind_pid"
}

if [ "${VANTREL_IN_RPC_NAMESPACE:-}" = 1 ]; then
    # rpcbind's socket, lock and state live in /run: this namespace's own.
    mount -t tmpfs -o mode=755 vantrel-rpc /run || { echo "SKIP: no private /run" >&2; exit 77; }
    ip link set lo up || { echo "SKIP: loopback cannot be brought up" >&2; exit 77; }
    start_rpcbind
    "$@"
    exit $?
fi

if [ "$(id -u)" -eq 0 ]; then flags="--net --mount"; else flags="--user --map-root-user --net --mount"; fi
# shellcheck disable=SC2086
# VANTREL_RPC_NAMESPACE=no: the machine's way, as where none can be made.
if [ "${VANTREL_RPC_NAMESPACE:-}" != no ] && unshare $flags --propagation private true 2>/dev/null; then
    # shellcheck disable=SC2086
    VANTREL_IN_RPC_NAMESPACE=1 exec unshare $flags --propagation private "$0" "$@"
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: no network namespace can be made here (unshare $flags), and not root" >&2
    exit 77
fi
echo "no network namespace here: the machine's loopback and rpcbind" >&2
if rpcbind_answers; then
    export RPCBIND_PID=
    "$@"
    exit $?
fi
start_rpcbind
"$@"
status=$?
# What the rpcbind started here leaves in /run (no rpcbind runs any more).
kill "$rpcbind_pid" 2>/dev/null
wait "$rpcbind_pid" 2>/dev/null
rm -f /run/rpcbind.sock /run/rpcbind.lock /run/rpcbind/portmap.xdr /run/rpcbind/rpcbind.xdr
rmdir /run/rpcbind 2>/dev/null
exit $status
