"""vantrel-mqtt at 8 inputs x 1 kHz beside a mosquitto of its own, in a
network namespace of its own, with one paho-mqtt subscriber decoding every
DDATA: samples received and lost, latency from the sample's time to the
subscriber's receipt (p50, p99), the bridge's and the broker's processor
share and the bridge's memory. Stops by itself after SECONDS (60 by hand;
the suite runs it for 3 and checks only that nothing is lost).

    mqtt_bench.py VANTREL-MQTT SOURCE [SECONDS] [--block MS]
"""
import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "mqtt"))
from mqtt_support import Bridge, Broker, Subscriber, enter_namespace, sparkplug_module

enter_namespace()
args = sys.argv[1:]
block = "100"
if "--block" in args:
    i = args.index("--block")
    block = args[i + 1]
    del args[i:i + 2]
MQTT, SOURCE = args[0], args[1]
SECONDS = float(args[2]) if len(args) > 2 else 60.0
pb = sparkplug_module(SOURCE)
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def status_kib(pid, key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def percentile(values, p):
    return values[min(len(values) - 1, int(p / 100 * len(values)))]


folder = tempfile.mkdtemp(prefix="vantrel-mqtt-bench-")
broker = Broker(tempfile.mkdtemp(prefix="broker-", dir=folder))
sub = Subscriber(["spBv1.0/vantrel/DDATA/banc1/carte"])
bridge = Bridge(MQTT, folder, "--rate", "1000", "--block", block)
try:
    sub.next("DDATA")
    start_wall, start_bridge, start_broker = time.monotonic(), cpu_seconds(bridge.process.pid), \
        cpu_seconds(broker.process.pid)
    time.sleep(SECONDS)
    elapsed = time.monotonic() - start_wall
    bridge_cpu = (cpu_seconds(bridge.process.pid) - start_bridge) / elapsed
    broker_cpu = (cpu_seconds(broker.process.pid) - start_broker) / elapsed
    rss, hwm = status_kib(bridge.process.pid, "VmRSS"), status_kib(bridge.process.pid, "VmHWM")
    status = bridge.stop(signal.SIGTERM)
    got = sub.drain(quiet=1.0)
finally:
    bridge.stop()
    sub.close()
    broker.stop()
    shutil.rmtree(folder, ignore_errors=True)

blocks, lost, latencies, samples, per_input = set(), 0, [], 0, {}
for _, payload, received in got:
    message = pb.Payload()
    message.ParseFromString(payload)
    for metric in message.metrics:
        if metric.name.startswith("EA"):
            samples += 1
            latencies.append(received * 1000 - metric.timestamp)
            per_input.setdefault(metric.name, []).append(metric.timestamp)
        elif metric.name == "Bloc":
            blocks.add(metric.long_value)
        elif metric.name == "Perdus":
            lost = max(lost, metric.long_value)
missing = set(range(min(blocks), max(blocks) + 1)) - blocks if blocks else {"all"}
latencies.sort()
span = max(max(t) - min(t) for t in per_input.values()) / 1000 if per_input else 0
rate = samples / len(per_input) / span if span else 0
print(f"{len(blocks)} blocks of {block} ms, {samples} samples over {span:.1f} s "
      f"({len(per_input)} inputs, {rate:.0f} per second and input)")
print(f"missing blocks: {len(missing)}; counted lost: {lost}; bridge's end: {status}")
print(f"latency sample -> subscriber: p50 {percentile(latencies, 50):.0f} ms, p99 {percentile(latencies, 99):.0f} ms")
print(f"processor: bridge {bridge_cpu * 100:.1f} % of one core, broker {broker_cpu * 100:.1f} %")
print(f"bridge memory: VmRSS {rss / 1024:.1f} MiB, VmHWM {hwm / 1024:.1f} MiB")
sys.exit(0 if not missing and lost == 0 and status == 0 and len(per_input) == 8 else 1)
