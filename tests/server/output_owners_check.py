#!/usr/bin/python3
"""Outputs owned by the client that drives them: another client's OUTP ON,
sends and resets of a held output are refused naming the holder and change
nothing; the holder's leaving frees it. Across programs, the server's
waveform reserves its output in the card, and another program's reserves
it against the server."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_support import DEADLINE, Server  # noqa: E402

PROGRAM, ACQ = sys.argv[1], sys.argv[2]
failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + (f" : {detail}" if detail and not condition else ""))
    if not condition:
        failures.append(name)


def square_on_sa1(client):
    # 4 V peak, slow: SA1 (read back on EA0) is at +4 V or -4 V.
    client.ask("SOUR1:FUNC SQU;:SOUR1:FREQ 0.5;:SOUR1:VOLT 8;:OUTP1 ON;*OPC?")
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end and not still_square(client):
        time.sleep(0.01)


def still_square(client):
    return all(abs(abs(float(client.ask("MEAS? (@0)"))) - 4.0) < 0.05 for _ in range(5))


def accepted_once_freed(client, command):
    """Whether the command is taken without error before the deadline: a
    session is ended a moment after its connection is said closed."""
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if client.ask(command + ";*OPC?") == "1" and client.ask("SYST:ERR?") == '0,"No error"':
            return True
        time.sleep(0.02)
    return False


def two_clients_on_one_output():
    with Server(PROGRAM) as server:
        a, b = server.connect(), server.connect()
        holder = f"127.0.0.1:{a.sock.getsockname()[1]}"
        square_on_sa1(a)
        check("the holder has no error", a.ask("SYST:ERR?") == '0,"No error"')
        conflict = f'-221,"Settings conflict;SA1 est tenue par {holder}"'
        b.ask("SOUR1:FUNC SIN;:OUTP1 ON;*OPC?")
        check("another OUTP1 ON is refused naming the holder", b.ask("SYST:ERR?") == conflict)
        check("... and its output stays off", b.ask("OUTP1?") == "0")
        check("the holder's waveform runs on", a.ask("OUTP1?") == "1" and still_square(a))
        b.ask("SOUR1:FUNC DC;*OPC?")
        cases = ("SOUR1:VOLT 5", "SOUR1:VOLT:CODE 4000", "OUTP:RES", "*RST")
        for command in cases:
            b.ask(command + ";*OPC?")
            check(f"{command} by another is refused naming the holder", b.ask("SYST:ERR?") == conflict)
            check(f"{command} by another leaves the waveform", still_square(a))
        b.ask("SOUR2:VOLT -3;*OPC?")
        check("the output nobody holds is sent", b.ask("SYST:ERR?") == '0,"No error"' and
              abs(float(b.ask("MEAS? (@1)")) + 3) < 0.01)
        a.close()
        server.wait_log(r"connexion de 127\.0\.0\.1:\d+ fermée")
        check("the holder's leaving frees the output", accepted_once_freed(b, "SOUR1:VOLT 2.5") and
              b.ask("MEAS? (@0)") == "2.5")
        c = server.connect()
        square_on_sa1(b)
        b.ask("*RST;*OPC?")
        c.ask("SOUR1:VOLT 1;*OPC?")
        check("the holder's *RST frees the output", c.ask("SYST:ERR?") == '0,"No error"')
        square_on_sa1(c)
        c.ask("OUTP1 OFF;*OPC?")
        b.ask("OUTP:RES;*OPC?")
        check("the holder's OUTP OFF frees the output", b.ask("SYST:ERR?") == '0,"No error"')
        b.close()
        c.close()


def acq(server, *args):
    env = dict(os.environ, XDG_RUNTIME_DIR=server.runtime)
    return subprocess.run([ACQ, "--simulation", *args], capture_output=True, text=True, env=env, timeout=DEADLINE)


def the_servers_waveform_reserves_its_output():
    with Server(PROGRAM) as server:
        a = server.connect()
        square_on_sa1(a)
        sent = acq(server, "send", "SA1", "1V")
        check("another program's send is refused", sent.returncode == 1, sent)
        check("... naming the server", f"SA1 est réservée par vantrel-scpi (pid {server.process.pid})" in sent.stderr,
              sent.stderr)
        reset = acq(server, "reset")
        check("another program's reset wins", reset.returncode == 0, reset)
        # At its next update, the generation stops and says who reset it.
        end, error = time.monotonic() + DEADLINE, ""
        while time.monotonic() < end and "remise" not in error:
            error = a.ask("SYST:ERR?")
            time.sleep(0.05)
        check("the server's client is told who reset it", re.search(r"SA1 a (é|e)t(é|e) remise (à|a) z(é|e)ro par "
                                                                   r"vantrel-acq \(pid \d+\)", error), error)
        a.close()


def another_programs_waveform_holds_against_the_server():
    with Server(PROGRAM) as server:
        env = dict(os.environ, XDG_RUNTIME_DIR=server.runtime)
        holder = subprocess.Popen([ACQ, "--simulation", "wave", "SA2", "sine", "--frequency", "1Hz",
                                   "--duration", "60s"], stderr=subprocess.DEVNULL, env=env)
        try:
            a = server.connect()
            expected = f'-221,"Settings conflict;SA2 est reservee par vantrel-acq (pid {holder.pid})"'
            end, error = time.monotonic() + DEADLINE, ""
            while time.monotonic() < end and error != expected:
                a.ask("SOUR2:VOLT 1;*OPC?")
                error = a.ask("SYST:ERR?")
            check("a client's send to another program's output is refused naming it", error == expected, error)
            a.ask("SOUR2:FUNC SIN;:OUTP2 ON;*OPC?")
            check("so is its waveform", a.ask("SYST:ERR?") == expected and a.ask("OUTP2?") == "0")
            check("the other program runs on", holder.poll() is None)
            a.close()
        finally:
            holder.kill()
            holder.wait(timeout=DEADLINE)


for test in (two_clients_on_one_output, the_servers_waveform_reserves_its_output,
             another_programs_waveform_holds_against_the_server):
    try:
        test()
    except Exception as error:  # a check that could not run is a failure
        check(test.__name__, False, repr(error))
sys.exit(1 if failures else 0)
