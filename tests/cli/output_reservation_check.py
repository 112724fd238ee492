#!/usr/bin/python3
"""Two programs on one output of the user's simulated card: a waveform's
outputs are its program's, another's send to them is refused naming it,
the reservation goes with a SIGKILL, and a reset wins over it."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ACQ = sys.argv[1]
DEADLINE = 10.0 * float(os.environ.get("VANTREL_WAIT_FACTOR", "1"))
failures = []
runtime = tempfile.mkdtemp(prefix="vantrel-reservation-check-")
os.chmod(runtime, 0o700)
# A private simulated card: only the programs started here share it.
ENV = dict(os.environ, XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8")


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + (f" : {detail}" if detail and not condition else ""))
    if not condition:
        failures.append(name)


def acq(*args):
    return subprocess.run([ACQ, "--simulation", *args], capture_output=True, text=True, env=ENV, timeout=DEADLINE)


def wave(output):
    return subprocess.Popen([ACQ, "--simulation", "wave", output, "square", "--frequency", "1Hz",
                             "--amplitude", "4V", "--duration", "60s"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=ENV)


def refused_while_running(holder, output):
    """The first send refused while the holder runs, or the last tried."""
    end = time.monotonic() + DEADLINE
    while True:
        sent = acq("send", output, "1V")
        if sent.returncode != 0 or time.monotonic() > end or holder.poll() is not None:
            return sent
        time.sleep(0.05)


def a_reserved_output_refuses_another_programs_send():
    holder = wave("SA1")
    try:
        sent = refused_while_running(holder, "SA1")
        expected = f"vantrel-acq : SA1 est réservée par vantrel-acq (pid {holder.pid})"
        check("send to SA1 refused: status 1", sent.returncode == 1, sent)
        check("the refusal names the holder", expected in sent.stderr, sent.stderr)
        free = acq("send", "SA2", "1V")
        check("SA2, not reserved, is sent", free.returncode == 0, free)
        check("the holder runs on", holder.poll() is None)
        holder.send_signal(signal.SIGKILL)
        holder.wait(timeout=DEADLINE)
        after = acq("send", "SA1", "1V")
        check("SIGKILL drops the reservation", after.returncode == 0, after)
    finally:
        if holder.poll() is None:
            holder.kill()
        holder.wait(timeout=DEADLINE)


def a_reset_wins_and_its_holder_says_who_made_it():
    holder = wave("SA1,SA2")
    try:
        sent = refused_while_running(holder, "SA2")
        check("SA2 reserved by the waveform on both", sent.returncode == 1, sent)
        reset = subprocess.Popen([ACQ, "--simulation", "reset"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True, env=ENV)
        _, reset_err = reset.communicate(timeout=DEADLINE)
        check("the reset is never refused", reset.returncode == 0, reset_err)
        try:
            _, err = holder.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            err = "still running"
        check("the holder stops: status 1", holder.returncode == 1, err)
        said = re.search(rf"vantrel-acq : SA[12] a été remise à zéro par vantrel-acq \(pid {reset.pid}\)", err)
        check("the holder says who reset it", said is not None, err)
        after = acq("send", "SA1", "1V")
        check("its outputs are free again", after.returncode == 0, after)
    finally:
        if holder.poll() is None:
            holder.kill()
        holder.wait(timeout=DEADLINE)


try:
    for test in (a_reserved_output_refuses_another_programs_send, a_reset_wins_and_its_holder_says_who_made_it):
        try:
            test()
        except Exception as error:  # a check that could not run is a failure
            check(test.__name__, False, repr(error))
finally:
    shutil.rmtree(runtime, ignore_errors=True)
sys.exit(1 if failures else 0)
