#!/usr/bin/python3
"""A newcomer's wait beside idle connections: vantrel-scpi --simulation with
the default options, every place taken by clients that say nothing, then a
newcomer's first answer timed (raw socket: *IDN?; VXI-11: PyVISA's open and
*IDN?). Run in a network namespace with its own rpcbind; stops by itself:
  tests/server/in_rpc_namespace.sh /usr/bin/python3 bench/newcomer_wait.py \\
      build/dev/server/vantrel-scpi [ROUNDS]"""
import os
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "server"))
from server_support import DEADLINE, Server  # noqa: E402

import pyvisa  # noqa: E402

program = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
rm = pyvisa.ResourceManager("@py")


def instr():
    return rm.open_resource("TCPIP::127.0.0.1::INSTR", read_termination="\n", write_termination="\n",
                            timeout=int(DEADLINE * 1000))


def raw(idle_count, silent_before):
    with Server(program, vxi11=True) as server:
        idle = [server.connect() for _ in range(idle_count)]
        time.sleep(silent_before)
        start = time.monotonic()
        newcomer = server.connect()
        assert newcomer.ask("*IDN?").startswith("Vantrel,")
        waited = time.monotonic() - start
        for c in idle + [newcomer]:
            c.close()
        server.stop()
    return waited


def vxi11(kind, silent_before):
    with Server(program, vxi11=True) as server:
        port = int(server.wait_log(r"VXI-11 sur 127\.0\.0\.1:(\d+)").group(1))
        if kind == "connections":
            idle = [socket.create_connection(("127.0.0.1", port), timeout=DEADLINE) for _ in range(16)]
        else:
            idle = [instr() for _ in range(8)]
        time.sleep(silent_before)
        start = time.monotonic()
        newcomer = instr()
        assert newcomer.query("*IDN?").startswith("Vantrel,")
        waited = time.monotonic() - start
        newcomer.close()
        for c in idle:
            try:
                c.close()
            except Exception:  # noqa: BLE001 (a link given up)
                pass
        server.stop()
    return waited


cases = [
    ("12 idle raw clients, just connected", lambda: raw(12, 0)),
    ("12 idle raw clients, silent for 5 s", lambda: raw(12, 5)),
    ("16 idle TCP connections to the VXI-11 port, just connected", lambda: vxi11("connections", 0)),
    ("8 idle VXI-11 links (PyVISA), just opened", lambda: vxi11("links", 0)),
    ("8 idle VXI-11 links (PyVISA), silent for 5 s", lambda: vxi11("links", 5)),
]
for name, run in cases:
    waits = [run() for _ in range(rounds)]
    print(f"{name}: median {statistics.median(waits):.3f} s, "
          f"most {max(waits):.3f} s ({', '.join(f'{w:.3f}' for w in waits)})", flush=True)
rm.close()
