#!/usr/bin/python3
"""vantrel-scpi's memory across sessions: eight clients each fill a
session's readings memory, one after another, and the server stays within
its bound; the runs that would not fit are refused before they start, and
the server gives the memory back once the clients have left."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_support import DEADLINE, Server  # noqa: E402

PROGRAM = sys.argv[1]
failures = []

SESSION_READINGS = 4194304
MEMORY_BOUND_KIB = 64 * 1024
# How many of the usual deadlines filling one session may take.
FILL_FACTOR = 6
# Once every client has left, the server is back within this of its start.
IDLE_MARGIN_KIB = 4 * 1024
# Under AddressSanitizer, freed memory is held back a while: only a little.
SMALL_QUARANTINE = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=4"}


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + (f" : {detail}" if detail and not condition else ""))
    if not condition:
        failures.append(name)


def memory_kib(server):
    with open(f"/proc/{server.process.pid}/status") as status:
        text = status.read()
    return {key: int(re.search(key + r":\s+(\d+) kB", text).group(1)) for key in ("VmHWM", "VmRSS")}


def sanitized(server):
    with open(f"/proc/{server.process.pid}/maps") as maps:
        return "libasan" in maps.read()


def eight_full_sessions_stay_within_the_bound():
    with Server(PROGRAM, "--max-clients", "8", env=SMALL_QUARANTINE) as server:
        client = server.connect()
        check("the server answers", client.ask("*IDN?").startswith("Vantrel,"))
        client.close()
        start = memory_kib(server)["VmRSS"]
        clients, filled, refused = [], 0, 0
        for k in range(8):
            c = server.connect()
            clients.append(c)
            c.send(f"ROUT:SCAN (@6);:TRIG:TIM 0;:TRIG:COUN {SESSION_READINGS};:INIT\n")
            # *OPC? once the run is over, or at once when none started.
            # A full session takes seconds to fill, more under the sanitizers.
            c.sock.settimeout(DEADLINE * FILL_FACTOR)
            c.send("*OPC?;:DATA:POIN?;:SYST:ERR?\n")
            answer = c.line_of(64, FILL_FACTOR)
            if answer == f'1;{SESSION_READINGS};0,"No error"':
                filled += 1
            elif re.fullmatch(r'1;0;-225,"Out of memory;.*--memory.*"', answer):
                refused += 1
            else:
                check(f"session {k + 1} filled or refused", False, answer)
        check("the first sessions fill theirs", filled >= 2, filled)
        check("the others are refused before their run, naming the budget", filled + refused == 8,
              f"{filled} filled, {refused} refused")
        peak = memory_kib(server)["VmHWM"]
        print(f"peak with eight sessions: {peak} KiB ({filled} filled, {refused} refused)")
        if sanitized(server):
            # AddressSanitizer's own memory (shadow, redzones, its start) is
            # not the server's: the readings' growth alone is held to the bound.
            print(f"start {start} KiB under AddressSanitizer")
            check("the server grows by less than 64 MiB", peak - start < MEMORY_BOUND_KIB, f"{peak - start} KiB")
        else:
            check("the server stays within 64 MiB", peak < MEMORY_BOUND_KIB, f"{peak} KiB")
        for c in clients:
            c.close()
        if sanitized(server):
            # Freed memory is held back by AddressSanitizer: the release is
            # checked by the other builds.
            print("idle size not compared: AddressSanitizer keeps freed memory")
        else:
            end = time.monotonic() + DEADLINE
            idle = memory_kib(server)["VmRSS"]
            while idle > start + IDLE_MARGIN_KIB and time.monotonic() < end:
                time.sleep(0.05)
                idle = memory_kib(server)["VmRSS"]
            print(f"start {start} KiB, idle after the clients {idle} KiB")
            check("the idle server is back near its start-up size", idle <= start + IDLE_MARGIN_KIB,
                  f"{idle} KiB against {start} KiB at start")
        check("status 0", server.stop() == 0)


def a_read_that_would_overflow_is_refused_before_it_runs():
    with Server(PROGRAM) as server:
        c = server.connect()
        answer = c.ask(f"ROUT:SCAN (@6);:TRIG:TIM 0;:TRIG:COUN {SESSION_READINGS + 1};:READ?;:SYST:ERR?")
        check("READ? is refused with -225 naming the session's limit",
              answer == f'-225,"Out of memory;READ? of {SESSION_READINGS + 1} readings: a session keeps '
                        f'{SESSION_READINGS} at most"', answer)
        check("no reading was taken", c.ask("DATA:POIN?") == "0")
        two = c.ask(f"ROUT:SCAN (@6,7);:TRIG:COUN {SESSION_READINGS // 2 + 1};:READ?;:SYST:ERR?")
        check("every input of the scan counts", two.startswith("-225,"), two)
        c.close()
        check("status 0", server.stop() == 0)


def a_smaller_budget_is_kept():
    with Server(PROGRAM, "--memory", "1") as server:
        a, b = server.connect(), server.connect()
        check("a run within it is taken", a.ask("TRIG:TIM 0;:TRIG:COUN 200000;:INIT;*OPC?;:DATA:POIN?") == "1;200000")
        check("another beyond what is left is refused",
              b.ask("TRIG:TIM 0;:TRIG:COUN 100000;:INIT;:SYST:ERR?").startswith("-225,"))
        a.close()
        end = time.monotonic() + DEADLINE
        answer = ""
        while time.monotonic() < end:
            answer = b.ask("INIT;*OPC?;:DATA:POIN?;:SYST:ERR?")
            if answer.startswith("1;100000"):
                break
            time.sleep(0.05)
        check("the memory of a client gone is taken by another", answer == '1;100000;0,"No error"', answer)
        b.close()
        check("status 0", server.stop() == 0)


for test in (eight_full_sessions_stay_within_the_bound, a_read_that_would_overflow_is_refused_before_it_runs,
             a_smaller_budget_is_kept):
    if sys.argv[2:] and test.__name__ not in sys.argv[2:]:
        continue
    try:
        test()
    except Exception as error:  # a check that could not run is a failure
        check(test.__name__, False, repr(error))
sys.exit(1 if failures else 0)
