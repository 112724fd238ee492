"""vantrel-mqtt on the real card's path under the port trap, against a real
mosquitto in a network namespace of the check's own (tests/mqtt's support):

- a kernel without ioperm: the refusal said on standard error, no access,
  a status other than 0;
- the births, then blocks with the trap's card's values (EA2 +5 V, EA3 0 V);
  a DCMD of SA1 at 2.5 V written W16 0x250 0x0a00 then ended, read back on
  EA0; SIGKILL of the bridge, its NDEATH, and the outputs reset by the
  guardian, a process of its own;
- every run: the ports taken while the process had one thread, no
  capability left at the first access, no access refused, the lock file.

    in_private_lock.sh python3 mqtt_trap_check.py PORT_TRAP VANTREL_MQTT SOURCE
"""
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
trap, mqtt, source = sys.argv[1:4]
sys.path.insert(0, os.path.join(source, "tests", "mqtt"))
from mqtt_support import (DEADLINE, PORT, Bridge, Broker, Subscriber, enter_namespace, send_command,  # noqa: E402
                          sparkplug_module, wait_for)
from trap_support import Log, check_rules, environment, fail, finish, run_trapped  # noqa: E402

enter_namespace()
# LeakSanitizer stops the threads with ptrace, which the trap already holds.
os.environ["ASAN_OPTIONS"] = environment()["ASAN_OPTIONS"]
pb = sparkplug_module(source)
BROKER = f"mqtt://127.0.0.1:{PORT}"
SEND_2V5 = ["W16 0x250 0x0a00", "W8 0x251 0x00"]


def decode(payload):
    message = pb.Payload()
    message.ParseFromString(payload)
    return message


def values(message, name):
    return [m.double_value for m in message.metrics if m.name == name]


def contains(accesses, sequence):
    n = len(sequence)
    return any(accesses[i:i + n] == sequence for i in range(len(accesses) - n + 1))


folder = tempfile.mkdtemp(prefix="mqtt-trap-")
broker = Broker(folder)

# A kernel without ioperm: the bridge says so and ends, before any access.
try:
    refused = run_trapped(trap, [mqtt, "--broker", BROKER, "--node", "refus"], options=["--kernel=no-ioperm"],
                          timeout=3 * DEADLINE)
    said = "vantrel-mqtt : le noyau ne permet pas l'accès aux ports d'E/S (ioperm indisponible)\n"
    if said not in refused.err:
        fail(f"refus ENOSYS : sortie d'erreur « {refused.err.strip()} », attendu « {said.strip()} »")
    if refused.status == 0:
        fail("refus ENOSYS : code 0")
    if refused.log.accesses() or refused.log.lines("refused"):
        fail(f"refus ENOSYS : accès malgré le refus : {refused.log.entries}")
    takes = [t for _, t in refused.log.lines("ioperm")]
    if takes != ["ioperm 0x250 8 1 = -ENOSYS threads 1"]:
        fail(f"refus ENOSYS : {takes}")
except subprocess.TimeoutExpired:
    fail(f"refus ENOSYS : vantrel-mqtt ne finit pas en {3 * DEADLINE} s")

# The real card's path: births, blocks, a command, SIGKILL.
logfile = os.path.join(folder, "trap.log")
sub = Subscriber(["spBv1.0/vantrel/#"])
bridge = Bridge(mqtt, folder, "--inputs", "EA0,EA2,EA3", "--rate", "50", "--block", "100",
                launcher=[trap, "--log", logfile], simulation=False)
try:
    try:
        sub.next("/NBIRTH/banc1")
        dbirth = decode(sub.next("/DBIRTH/banc1/carte")[1])
        names = {m.name for m in dbirth.metrics}
        if not {"EA0", "EA2", "EA3", "SA1", "SA2"} <= names:
            fail(f"DBIRTH : métriques {sorted(names)}")
        data = decode(sub.next("/DDATA/banc1/carte", lambda p: values(decode(p), "EA2"))[1])
        if set(values(data, "EA2")) != {5.0} or set(values(data, "EA3")) != {0.0}:
            fail(f"EA2 et EA3 de la carte du piège sont +5 V et 0 V : {values(data, 'EA2')} {values(data, 'EA3')}")

        send_command(pb, sub, "spBv1.0/vantrel/DCMD/banc1/carte", ("SA1", 2.5))
        bridge.wait_log("SA1 à 2.5 V (DCMD)")
        try:
            wait_for("write", lambda: contains(Log(logfile).accesses(), SEND_2V5))
        except AssertionError:
            seen = [a for a in Log(logfile).accesses() if a.startswith(("W16 0x250", "W8 0x251"))]
            raise AssertionError(f"envoi de SA1 à 2,5 V ({' '.join(SEND_2V5)}) absent du journal du piège "
                                 f"en {DEADLINE} s ; vus : {seen}") from None
        sub.next("/DDATA/banc1/carte", lambda p: values(decode(p), "EA0") and set(values(decode(p), "EA0")) == {2.5})

        program = Log(logfile).lines("ioperm")[0][0]
        killed_at = len(Log(logfile).entries)
        os.kill(program, signal.SIGKILL)
        sub.next("/NDEATH/banc1")
        status = bridge.process.wait(timeout=DEADLINE)
        if status != 128 + signal.SIGKILL:
            fail(f"SIGKILL : code {status} au lieu de 137")
        log = Log(logfile)
        # A process's first access after the kill is another process's: the guardian's.
        after = log.entries[killed_at:]
        others = {tid for tid, text in after if text.startswith("first access")}
        if not [tid for tid, text in after if text.startswith("R16 0x252") and tid in others]:
            fail(f"gardien : pas de remise à zéro par un autre processus après SIGKILL (journal après : {after})")
        check_rules("vantrel-mqtt", log)
    except AssertionError as failure:
        fail(f"{failure}\njournal du pont :\n{bridge.log()[-2000:]}")
    except subprocess.TimeoutExpired:
        fail("le piège ne finit pas après SIGKILL du pont")
finally:
    bridge.stop()
    sub.close()
    broker.stop()
finish()
