#!/bin/sh
# Runs a command in a network namespace of its own, where only loopback
# exists, with a private /run and an rpcbind of its own on port 111, which
# it stops afterwards: the VXI-11 checks never touch the machine's network
# or its rpcbind. Root makes the namespace (CI runs as root); otherwise a
# user namespace is tried. Status 77 (skipped) when neither works or
# rpcbind will not start there.
#   in_rpc_namespace.sh COMMAND [ARGUMENT]...
set -u
deadline=$(( 10 * ${VANTREL_WAIT_FACTOR:-1} ))

if [ "${VANTREL_IN_RPC_NAMESPACE:-}" != 1 ]; then
    if [ "$(id -u)" -eq 0 ]; then flags="--net --mount"; else flags="--user --map-root-user --net --mount"; fi
    # shellcheck disable=SC2086
    if ! unshare $flags --propagation private true 2>/dev/null; then
        echo "SKIP: no network namespace can be made here (unshare $flags)" >&2
        exit 77
    fi
    # shellcheck disable=SC2086
    VANTREL_IN_RPC_NAMESPACE=1 exec unshare $flags --propagation private "$0" "$@"
fi

# rpcbind's socket, lock and state live in /run: this namespace's own.
mount -t tmpfs -o mode=755 vantrel-rpc /run || { echo "SKIP: no private /run" >&2; exit 77; }
ip link set lo up || { echo "SKIP: loopback cannot be brought up" >&2; exit 77; }
command -v rpcbind >/dev/null || { echo "SKIP: rpcbind is not installed (scripts/setup-debian)" >&2; exit 77; }
rpcbind -f &
rpcbind_pid=$!
export RPCBIND_PID=$rpcbind_pid
trap 'kill "$rpcbind_pid" 2>/dev/null; wait "$rpcbind_pid" 2>/dev/null' EXIT
waited=0
until rpcinfo -p 127.0.0.1 >/dev/null 2>&1; do
    if ! kill -0 "$rpcbind_pid" 2>/dev/null || [ "$waited" -ge $(( deadline * 10 )) ]; then
        echo "SKIP: rpcbind does not start in the namespace" >&2
        exit 77
    fi
    sleep 0.1
    waited=$(( waited + 1 ))
done
"$@"
