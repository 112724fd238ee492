"""The vantrel module beside the command line and PyVISA, in one run, on a
shared simulated card of its own (Debian's Python, the build's module):

    tests/server/in_rpc_namespace.sh /usr/bin/python3 bench/python_module_bench.py BUILD [SECONDS]

- card.read([2], count=1_000_000, interval=0) against
  `vantrel-acq log EA2 --interval 0 --count 1000000` (CSV to /dev/null),
  five rounds alternated, each timed from outside (the program's start
  included);
- one reading: card.read(2), against PyVISA's MEAS? over VXI-11 to
  vantrel-scpi --simulation (in the namespace's own network), p50 of 2000;
- a stream at 1 ms on EA0-EA7 for SECONDS (60 by default), against
  `vantrel-acq log EA0,...,EA7 --interval 1ms --duration SECONDS`: samples,
  late ticks and skipped slots of each.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
sys.path.insert(0, os.path.join(build, "python"))
folder = tempfile.mkdtemp(prefix="vantrel-bench-")
os.chmod(folder, 0o700)
os.environ["XDG_RUNTIME_DIR"] = folder
acq = os.path.join(build, "cli", "vantrel-acq")

import vantrel  # noqa: E402  (after the card's folder is chosen)


def acq_log(*arguments):
    start = time.perf_counter()
    done = subprocess.run([acq, "--simulation", "log", *arguments, "--output", "/dev/null"], capture_output=True,
                          text=True, check=True)
    return time.perf_counter() - start, done.stderr.strip()


print(f"vantrel {vantrel.__version__}, {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")

module_rates, acq_rates = [], []
for _ in range(5):
    with vantrel.Card(simulation=True) as card:
        start = time.perf_counter()
        got = card.read([2], count=1_000_000, interval=0)
        module_rates.append(1e6 / (time.perf_counter() - start))
    assert got.shape == (1_000_000, 1) and (got == 5.0).all()
    took, _ = acq_log("EA2", "--interval", "0", "--count", "1000000")
    acq_rates.append(1e6 / took)
m, a = statistics.median(module_rates), statistics.median(acq_rates)
print(f"read([2], count=1_000_000): {m / 1e6:.2f} M samples/s (median of 5; "
      f"{min(module_rates) / 1e6:.2f} to {max(module_rates) / 1e6:.2f})")
print(f"vantrel-acq log EA2 --interval 0 --count 1000000: {a / 1e6:.2f} M samples/s "
      f"({min(acq_rates) / 1e6:.2f} to {max(acq_rates) / 1e6:.2f}); module / log = {m / a:.2f}")

with vantrel.Card(simulation=True) as card:
    times = []
    for _ in range(2000):
        start = time.perf_counter()
        card.read(2)
        times.append(time.perf_counter() - start)
print(f"one reading, card.read(2): p50 {statistics.median(times) * 1e6:.1f} µs")

try:
    import pyvisa
    server = subprocess.Popen([os.path.join(build, "server", "vantrel-scpi"), "--simulation"],
                              stderr=subprocess.DEVNULL)
    try:
        manager = pyvisa.ResourceManager("@py")
        end = time.monotonic() + 10
        while True:
            try:
                instrument = manager.open_resource("TCPIP::127.0.0.1::INSTR", read_termination="\n")
                break
            except Exception:
                if time.monotonic() > end:
                    raise
                time.sleep(0.1)
        times = []
        for _ in range(2000):
            start = time.perf_counter()
            instrument.query("MEAS:VOLT:DC? 10,(@2)")
            times.append(time.perf_counter() - start)
        instrument.close()
        print(f"one reading, PyVISA MEAS:VOLT:DC? 10,(@2) over VXI-11: p50 {statistics.median(times) * 1e6:.1f} µs")
    finally:
        server.terminate()
        server.wait(timeout=10)
except Exception as failure:  # noqa: BLE001  (the figure is then said missing)
    print(f"PyVISA: not measured ({failure})")

with vantrel.Card(simulation=True) as card:
    stream = card.stream(list(range(8)), 0.001, block=1000, duration=float(seconds))
    rows = sum(len(block) for block in stream)
print(f"stream of EA0-EA7 at 1 ms for {seconds} s: {rows} ticks ({stream.samples} samples), "
      f"{stream.late} late, {stream.skipped} skipped")
_, summary = acq_log(",".join(f"EA{i}" for i in range(8)), "--interval", "1ms", "--duration", f"{seconds}s")
print("vantrel-acq log EA0,...,EA7 --interval 1ms --duration " + f"{seconds}s: " +
      re.sub(r", dans /dev/null.*", "", summary))
