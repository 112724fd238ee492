#!/usr/bin/python3
"""Starts vantrel-scpi --simulation and runs the VXI-11 protocol tests
against its VXI-11 port; run by in_rpc_namespace.sh.
  vxi11_protocol_check.py VANTREL_SCPI VXI11_PROTOCOL_TEST"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_support import DEADLINE, Server  # noqa: E402

with Server(sys.argv[1], vxi11=True) as server:
    port = server.wait_log(r"VXI-11 sur 127\.0\.0\.1:(\d+)").group(1)
    tests = subprocess.run([sys.argv[2]], env=dict(os.environ, VANTREL_VXI11_PORT=port), timeout=DEADLINE * 6)
    assert server.stop() == 0
sys.exit(tests.returncode)
