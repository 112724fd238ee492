#!/bin/sh
# vantrel-scpi --simulation measured over VXI-11 beside its raw socket
# (vxi11_bench), then with lxi-tools' own benchmark, in a network namespace
# with its own rpcbind (tests/server/in_rpc_namespace.sh: root, loopback
# only). Stops by itself.
#   bench/vxi11_bench.sh BUILD_DIR [CORES]     (build/dev; CORES: 2,3 pins the
#                                              server and the clients there)
set -eu
build=$(cd "${1:-build/dev}" && pwd)
cores=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "$cores" ]; then pin="taskset -c $cores"; else pin=""; fi
exec $pin "$here/../tests/server/in_rpc_namespace.sh" sh -c '
    build=$1
    runtime=$(mktemp -d)
    log=$runtime/log
    XDG_RUNTIME_DIR=$runtime "$build/server/vantrel-scpi" --simulation --listen 127.0.0.1:0 2>"$log" &
    server=$!
    trap "kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf $runtime" EXIT
    tries=0
    until grep -q "VXI-11 sur" "$log"; do
        tries=$((tries + 1)); [ $tries -lt 100 ] || { cat "$log"; exit 1; }
        sleep 0.1
    done
    raw=$(sed -n "s/.*écoute sur 127.0.0.1:\([0-9]*\).*/\1/p" "$log")
    vxi11=$(sed -n "s/.*VXI-11 sur 127.0.0.1:\([0-9]*\).*/\1/p" "$log")
    "$build/bench/vxi11_bench" "$raw" "$vxi11"
    echo "lxi benchmark, VXI-11:"
    lxi benchmark --address 127.0.0.1 --count 1000 | sed "s/^.*Result/Result/"
    echo "lxi benchmark, raw socket:"
    lxi benchmark --address 127.0.0.1 --port "$raw" --raw --count 1000 | sed "s/^.*Result/Result/"
' sh "$build"
