#!/usr/bin/python3
"""Back-to-back acquisitions (TRIG:TIM 0) of one client alone, then of two
clients at once, on vantrel-scpi --simulation over loopback: the time of
each, and the ratio the card's sharing costs.

    bench/two_clients_throughput.py build/dev/server/vantrel-scpi [COUNT] [ROUNDS]
"""
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "server"))
from server_support import Server  # noqa: E402

PROGRAM = sys.argv[1]
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 5


def acquire(client):
    started = time.monotonic()
    answer = client.line_of(COUNT * 8, deadline_factor=12) if client.send("READ?\n") is None else None
    elapsed = time.monotonic() - started
    assert answer.count(",") == COUNT - 1, answer[:200]
    return elapsed


def prepared(server):
    client = server.connect()
    client.ask(f"CONF:VOLT (@3);:TRIG:TIM 0;:TRIG:COUN {COUNT};*OPC?")
    return client


with Server(PROGRAM) as server:
    a, b = prepared(server), prepared(server)
    alone, together = [], []
    for _ in range(ROUNDS):
        alone.append(acquire(a))
        times = [0.0, 0.0]
        start = threading.Barrier(2)

        def run(i, client):
            start.wait()
            times[i] = acquire(client)

        threads = [threading.Thread(target=run, args=(i, c)) for i, c in enumerate((a, b))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        together.extend(times)
    one, two = statistics.median(alone), statistics.median(together)
    print(f"{COUNT} readings: alone {one:.3f} s, each of two at once {two:.3f} s (x{two / one:.2f}); "
          f"worst of two {max(together):.3f} s (x{max(together) / one:.2f})")
