#!/usr/bin/python3
"""Waits until a pipe is full and its writer sleeps on it.

    pipe_full.py PIPE PID [SECONDS]

PIPE is a path to the pipe (a FIFO, or /proc/N/fd/M of a pipe's read end);
PID the writer. Exit 0 once the pipe holds as many bytes as it can and PID
is asleep; 1 at the deadline (SECONDS, 10 by default, times
VANTREL_WAIT_FACTOR), so that a check never goes on untested."""
import fcntl
import os
import struct
import sys
import termios
import time

F_GETPIPE_SZ = 1032


PIPE_BUF = 4096


def nearly_full(fd):
    """No room left for a whole write of PIPE_BUF bytes or less."""
    queued = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    return queued > 0 and queued > fcntl.fcntl(fd, F_GETPIPE_SZ) - PIPE_BUF


def waiting_on_pipe(pid, fd):
    with open(f"/proc/{pid}/stat") as stat:
        if stat.read().rsplit(")", 1)[1].split()[0] != "S":
            return False
    try:
        with open(f"/proc/{pid}/wchan") as wchan:
            where = wchan.read().strip()
    except OSError:
        where = ""
    # The kernel names the wait (pipe_write, anon_pipe_write) where it may.
    if where not in ("", "0"):
        return where.endswith("pipe_write")
    return nearly_full(fd)


def main():
    pipe, pid = sys.argv[1], int(sys.argv[2])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    deadline = time.monotonic() + seconds * float(os.environ.get("VANTREL_WAIT_FACTOR", "1"))
    # A second reader of the same pipe, which reads nothing: it only looks.
    fd = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
    while time.monotonic() < deadline:
        if waiting_on_pipe(pid, fd):
            sys.exit(0)
        time.sleep(0.01)
    print(f"pipe_full: {pipe} never full with {pid} waiting on it", file=sys.stderr)
    sys.exit(1)


main()
