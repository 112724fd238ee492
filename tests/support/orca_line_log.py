#!/usr/bin/python3
"""Orca, its debug file written a line at a time (Orca writes it in blocks),
so that a check reads what Orca says while it runs.

  orca_line_log.py DEBUG_FILE
"""
import builtins
import runpy
import sys

ORCA = "/usr/bin/orca"
log = sys.argv[1]
plain_open = builtins.open


def line_open(file, mode="r", *args, **kwargs):
    if file == log and "w" in mode:
        return plain_open(file, mode, 1, **kwargs)
    return plain_open(file, mode, *args, **kwargs)


builtins.open = line_open
sys.argv = [ORCA, "--debug-file=" + log]
runpy.run_path(ORCA, run_name="__main__")
