"""vantrel-mqtt against a real mosquitto, with real subscribers (paho-mqtt
decoding the payloads with protobuf, and mosquitto_sub), on the simulated
card, in a network namespace of the check's own:

- the births' content, and values equal to the card's: EA2 at +5 V, and a
  DCMD of SA1 at 2.5 V read back as EA0 at 2.5 V through the loopback;
  NCMD Rebirth; the plain JSON form;
- the refused commands (beyond the scale, an unknown metric, not volts, an
  output reserved by another program): logged, in the next DDATA's Erreur,
  nothing driven;
- SIGKILL of the bridge: the NDEATH from the broker, SA1 back to 0 V;
- the broker restarted mid-run, stopped then frozen and killed: no block
  lost, seq continuous, the sampling never held up; away longer than the
  buffer holds: the oldest blocks dropped, counted in Perdus;
- a bad password refused, the right one taken; TLS with the broker's CA and
  a client certificate, refused without them.

    mqtt_check.py VANTREL-MQTT VANTREL-ACQ SOURCE
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mqtt_support import (DEADLINE, PORT, Bridge, Broker, Subscriber, enter_namespace, send_command, sparkplug_module,
                          wait_for)

enter_namespace()
MQTT, ACQ, SOURCE = sys.argv[1:4]
pb = sparkplug_module(SOURCE)
failures = []


def check(condition, why):
    if not condition:
        raise AssertionError(why)


def decode(payload):
    message = pb.Payload()
    message.ParseFromString(payload)
    return message


def metrics(message, name):
    return [m for m in message.metrics if m.name == name]


def properties(metric):
    return {k: (v.string_value if v.HasField("string_value") else v.double_value)
            for k, v in zip(metric.properties.keys, metric.properties.values)}


def command(subscriber, topic, *values):
    send_command(pb, subscriber, topic, *values)


def data_where(subscriber, node, condition):
    """The next DDATA of the node that meets condition (on the decoded payload)."""
    return decode(subscriber.next(f"/DDATA/{node}/carte", lambda p: condition(decode(p)))[1])


def values(message, name):
    return [m.double_value for m in metrics(message, name)]


def read_input(folder, name):
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder)
    out = subprocess.run([ACQ, "--simulation", "read", name], capture_output=True, text=True, env=env,
                         timeout=DEADLINE)
    return out.stdout


def births_commands_and_death(folder):
    sub = Subscriber(["spBv1.0/vantrel/#"])
    bridge = Bridge(MQTT, folder, "--rate", "200", "--block", "50")
    try:
        nbirth = decode(sub.next("/NBIRTH/banc1")[1])
        check(nbirth.seq == 0, f"NBIRTH seq {nbirth.seq}, not 0")
        check([m.long_value for m in metrics(nbirth, "bdSeq")] == [0], f"NBIRTH bdSeq: {nbirth}")
        check([m.boolean_value for m in metrics(nbirth, "Node Control/Rebirth")] == [False], f"NBIRTH: {nbirth}")
        dbirth = decode(sub.next("/DBIRTH/banc1/carte")[1])
        check(dbirth.seq == 1, f"DBIRTH seq {dbirth.seq}, not 1")
        for channel in range(8):
            [ea] = metrics(dbirth, f"EA{channel}")
            check(ea.datatype == pb.Double and properties(ea) == {"unite": "V", "calibre": 10.0},
                  f"EA{channel} in the DBIRTH: {ea}")
        for output in ("SA1", "SA2"):
            [sa] = metrics(dbirth, output)
            check(sa.datatype == pb.Double, f"{output} in the DBIRTH: {sa}")
        ddata = decode(sub.next("/DDATA/banc1/carte")[1])
        check(ddata.seq == 2, f"first DDATA seq {ddata.seq}, not 2")
        # Each sample its own time, 5 ms apart at 200 per second.
        times = [m.timestamp for m in metrics(ddata, "EA2")]
        steps = sorted(b - a for a, b in zip(times, times[1:]))
        check(len(times) >= 5 and 4 <= steps[len(steps) // 2] <= 6, f"EA2's times in a block: {times}")
        check(set(values(ddata, "EA2")) == {5.0} and set(values(ddata, "EA3")) == {0.0},
              f"EA2 and EA3 of the simulated card are +5 V and 0 V: {values(ddata, 'EA2')} {values(ddata, 'EA3')}")

        command(sub, "spBv1.0/vantrel/DCMD/banc1/carte", ("SA1", 2.5))
        bridge.wait_log("SA1 à 2.5 V (DCMD)")
        data_where(sub, "banc1", lambda m: values(m, "SA1") == [2.5])
        read_back = data_where(sub, "banc1", lambda m: values(m, "EA0") and set(values(m, "EA0")) == {2.5})
        check("2.5 V" in read_input(folder, "EA0"), "vantrel-acq does not read SA1's 2.5 V on EA0")

        command(sub, "spBv1.0/vantrel/NCMD/banc1", ("Node Control/Rebirth", True))
        rebirth = decode(sub.next("/NBIRTH/banc1")[1])
        check(rebirth.seq == 0 and [m.long_value for m in metrics(rebirth, "bdSeq")] == [0],
              f"the rebirth's NBIRTH: {rebirth}")
        dbirth = decode(sub.next("/DBIRTH/banc1/carte")[1])
        check(values(dbirth, "SA1") == [2.5], f"SA1 in the rebirth's DBIRTH: {metrics(dbirth, 'SA1')}")

        refusals(folder, sub, bridge)

        bridge.stop(signal.SIGKILL)
        death = decode(sub.next("/NDEATH/banc1")[1])
        check([m.long_value for m in metrics(death, "bdSeq")] == [0] and not death.HasField("seq"),
              f"the NDEATH after SIGKILL: {death}")
        wait_for("SA1 back to 0 V after the SIGKILL (EA0)", lambda: "X=0 V" in read_input(folder, "EA0"))
    finally:
        bridge.stop()
        sub.close()


REFUSALS = [
    # (metric, value, what the refusal says)
    ("SA1", 12.0, "SA1 : 12 V hors de -10 V à 9.995 V"),
    ("SA1", -10.5, "SA1 : -10.5 V hors de -10 V à 9.995 V"),
    ("SA3", 1.0, "« SA3 » : métrique inconnue"),
    ("SA1", "2.5", "SA1 : valeur qui n'est pas une tension"),
    ("SA2", 1.0, "SA2 : SA2 est réservée par vantrel-acq"),
]


def refusals(folder, sub, bridge):
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder)
    # SA2 reserved by a waveform of vantrel-acq (its own DC of 0 V).
    wave = subprocess.Popen([ACQ, "--simulation", "wave", "SA2", "dc", "--offset", "0V", "--duration", "30s"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        time.sleep(0.5)
        for metric, value, said in REFUSALS:
            try:
                command(sub, "spBv1.0/vantrel/DCMD/banc1/carte", (metric, value))
                bridge.wait_log("commande refusée : " + said)
                data = data_where(sub, "banc1", lambda m: metrics(m, "Erreur"))
                [error] = metrics(data, "Erreur")
                check(said in error.string_value, f"Erreur is « {error.string_value} », not « {said} »")
                check(not metrics(data, "SA1") and not metrics(data, "SA2"), f"an output changed: {data}")
                check(set(values(data, "EA0")) == {2.5}, f"EA0 moved from 2.5 V: {values(data, 'EA0')}")
            except AssertionError as failure:
                failures.append(f"refusal of {metric} = {value!r}: {failure}")
    finally:
        wave.terminate()
        wave.wait(timeout=DEADLINE)


def plain_json(folder):
    bridge = Bridge(MQTT, folder, "--payload", "json", "--inputs", "EA2,EA3", "--rate", "100", node="banc2")
    try:
        state = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(PORT), "-t",
                                "vantrel/vantrel/banc2/etat", "-C", "1", "-W", str(int(DEADLINE))],
                               capture_output=True, text=True, timeout=DEADLINE + 5)
        check(state.stdout.strip() == "en ligne", f"the retained state: {state.stdout!r} {state.stderr}")
        block = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(PORT), "-t",
                                "vantrel/vantrel/banc2/carte", "-C", "1", "-W", str(int(DEADLINE))],
                               capture_output=True, text=True, timeout=DEADLINE + 5)
        data = json.loads(block.stdout)
        samples = data["echantillons"]
        check(data["perdus"] == 0 and samples and {s["entree"] for s in samples} == {"EA2", "EA3"},
              f"a JSON block: {block.stdout[:400]}")
        check(all(s["v"] == (5.0 if s["entree"] == "EA2" else 0.0) and s["t"] > 1.7e12 for s in samples),
              f"JSON samples: {samples[:4]}")
    finally:
        check(bridge.stop() == 0, f"the JSON bridge's end:\n{bridge.log()}")
    state = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(PORT), "-t", "vantrel/vantrel/banc2/etat",
                            "-C", "1", "-W", str(int(DEADLINE))], capture_output=True, text=True, timeout=DEADLINE + 5)
    check(state.stdout.strip() == "hors ligne", f"the retained state after the stop: {state.stdout!r}")


def broker_restart(folder, broker):
    sub = Subscriber(["spBv1.0/vantrel/+/banc3/#"], client_id="verification-durable", durable=True)
    bridge = Bridge(MQTT, folder, "--inputs", "EA2,EA3", "--rate", "500", "--block", "20", node="banc3")
    try:
        sub.next("/DDATA/banc3/carte")
        time.sleep(0.3)
        broker.stop()
        bridge.wait_log("connexion perdue")
        time.sleep(1.0)
        broker.start()
        wait_for("the bridge connected again", lambda: bridge.log().count("connecté à") >= 2)
        # Past the broker's autosave of the subscriber's session, a broker
        # that stops taking anything, then dies: the blocks sent to it were
        # never acknowledged, and must be sent again.
        time.sleep(1.5)
        broker.freeze_then_kill(0.6)
        wait_for("the lost connection said", lambda: bridge.log().count("connexion perdue") >= 2)
        broker.start()
        wait_for("the bridge connected a third time", lambda: bridge.log().count("connecté à") >= 3)
        time.sleep(0.5)
        check(bridge.stop() == 0, f"the bridge's end:\n{bridge.log()}")
        sub.drain(quiet=1.0)
        got = sub.history
    finally:
        bridge.stop()
        sub.close()
    expected, blocks, births, seen, ea2_times = None, set(), [], set(), set()
    for topic, payload, _ in got:
        # The broker delivers again what the subscriber had not acknowledged
        # when it stopped: the same message, byte for byte.
        if payload in seen:
            continue
        seen.add(payload)
        kind = topic.split("/")[2]
        message = decode(payload)
        if kind == "NBIRTH":
            births.append(metrics(message, "bdSeq")[0].long_value)
            expected = 0
        if kind in ("NBIRTH", "DBIRTH", "DDATA"):
            check(expected is not None and message.seq == expected,
                  f"{kind} with seq {message.seq} where {expected} was due")
            expected = (message.seq + 1) % 256
        if kind == "DDATA":
            blocks.add(metrics(message, "Bloc")[0].long_value)
            ea2_times.update(m.timestamp for m in metrics(message, "EA2"))
            check(metrics(message, "Perdus")[0].long_value == 0, "samples counted as lost")
    check(len(births) >= 3 and births == sorted(set(births)), f"the births' bdSeq: {births}")
    # The broker frozen or away never held the sampling up: no stretch
    # without samples.
    times = sorted(ea2_times)
    steps = [b - a for a, b in zip(times, times[1:])]
    check(times and max(steps) < 200, f"the sampling stopped for {max(steps, default=0)} ms")
    check(blocks and blocks == set(range(max(blocks) + 1)),
          f"blocks missing: {sorted(set(range(max(blocks, default=0) + 1)) - blocks)[:20]}")


def beyond_the_buffer(folder, broker):
    """A broker away longer than 1 MiB of samples holds: the oldest blocks go, counted in Perdus."""
    sub = Subscriber(["spBv1.0/vantrel/+/banc5/#"], client_id="verification-perte", durable=True)
    bridge = Bridge(MQTT, folder, "--buffer", "1", "--rate", "1000", node="banc5")
    try:
        sub.next("/DDATA/banc5/carte")
        broker.stop()
        # 1 MiB holds 43 690 samples: 5.5 s of 8 inputs at 1 kHz.
        time.sleep(7.0)
        broker.start()
        said = sub.next("/DDATA/banc5/carte", lambda p: metrics(decode(p), "Perdus")[0].long_value > 0)
        bridge.wait_log("échantillons perdus depuis le début (tampon plein)")
    finally:
        bridge.stop()
        sub.close()
    lost = metrics(decode(said[1]), "Perdus")[0].long_value
    blocks = {metrics(decode(p), "Bloc")[0].long_value for t, p, _ in sub.history if "/DDATA/" in t}
    missing = sorted(set(range(max(blocks) + 1)) - blocks)
    check(missing and missing == list(range(missing[0], missing[-1] + 1)),
          f"the blocks dropped are not one stretch: {missing[:10]} ... {missing[-10:]}")
    # 800 samples a block, fewer for the ticks a loaded machine passed over.
    check(0.8 * 800 * len(missing) <= lost <= 800 * len(missing),
          f"Perdus says {lost} samples for {len(missing)} blocks missing")


def passwords(folder, broker):
    broker.stop()
    secured = Broker(tempfile.mkdtemp(prefix="broker-", dir=folder), users={"banc": "juste", "verif": "verif"})
    sub = Subscriber(["spBv1.0/vantrel/#"], auth=("verif", "verif"))
    try:
        for name, text in (("mauvais", "banc\nfaux\n"), ("bon", "banc\njuste\n")):
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o600)
        bad = Bridge(MQTT, folder, "--credentials", os.path.join(folder, "mauvais"), node="banc4")
        try:
            bad.wait_log("refuse la connexion : non autorisé (nom d'utilisateur, mot de passe")
            check(not [t for t, _, _ in sub.drain(quiet=0.5) if "NBIRTH" in t], "a birth with the bad password")
        finally:
            bad.stop()
        good = Bridge(MQTT, folder, "--credentials", os.path.join(folder, "bon"), node="banc4")
        try:
            sub.next("/NBIRTH/banc4")
        finally:
            good.stop()
        given = subprocess.run([MQTT, "--simulation", "--password", "juste"], capture_output=True, text=True,
                               timeout=DEADLINE)
        check(given.returncode == 2 and "--credentials FICHIER" in given.stderr,
              f"a password on the command line: {given.returncode} {given.stderr}")
    finally:
        sub.close()
        secured.stop()


def certificates(folder):
    """A CA, the broker's certificate for 127.0.0.1 and a client's, all signed by it; and another CA."""
    def run(*command):
        subprocess.run(command, check=True, capture_output=True, cwd=folder, timeout=DEADLINE)
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for ca in ("ca", "autre-ca"):
        run("openssl", "req", "-x509", *key, "-keyout", f"{ca}.key", "-out", f"{ca}.pem", "-days", "2",
            "-subj", f"/CN={ca}")
    with open(os.path.join(folder, "san.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    for name in ("courtier", "client"):
        run("openssl", "req", *key, "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", f"/CN={name}")
        run("openssl", "x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", f"{name}.pem", "-days", "2", "-extfile", "san.ext")


TLS_CASES = [
    # (the bridge's TLS options, whether it is born)
    (["--cafile", "ca.pem", "--cert", "client.pem", "--key", "client.key"], True),
    (["--cafile", "ca.pem"], False),                                               # no client certificate
    (["--cafile", "autre-ca.pem", "--cert", "client.pem", "--key", "client.key"], False),  # not the broker's CA
]


def tls(folder):
    if not shutil.which("openssl"):
        failures.append("tls: openssl is not installed (scripts/setup-debian)")
        return
    certificates(folder)
    broker = Broker(tempfile.mkdtemp(prefix="broker-", dir=folder), extra=[
        "listener 8883 127.0.0.1", f"cafile {folder}/ca.pem", f"certfile {folder}/courtier.pem",
        f"keyfile {folder}/courtier.key", "require_certificate true"])
    sub = Subscriber(["spBv1.0/vantrel/NBIRTH/#"])
    try:
        for number, (options, born) in enumerate(TLS_CASES):
            node = f"tls{number}"
            bridge = Bridge(MQTT, folder, *[os.path.join(folder, o) if o.endswith((".pem", ".key")) else o
                                            for o in options], node=node, broker="mqtts://127.0.0.1:8883")
            try:
                if born:
                    sub.next(f"/NBIRTH/{node}")
                else:
                    bridge.wait_log("nouvel essai dans")
                    check(not [t for t, _, _ in sub.drain(quiet=0.5) if node in t], f"born with {options}")
            except AssertionError as failure:
                failures.append(f"tls with {options}: {failure}\n{bridge.log()}")
            finally:
                bridge.stop()
    finally:
        sub.close()
        broker.stop()


def main():
    folder = tempfile.mkdtemp(prefix="vantrel-mqtt-check-")
    os.chmod(folder, 0o700)
    broker = Broker(tempfile.mkdtemp(prefix="broker-", dir=folder))
    try:
        for case in (births_commands_and_death, plain_json, broker_restart, beyond_the_buffer, passwords, tls):
            try:
                case(folder, broker) if case in (broker_restart, beyond_the_buffer, passwords) else case(folder)
            except AssertionError as failure:
                failures.append(f"{case.__name__}: {failure}")
    finally:
        broker.stop()
        shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    print("mqtt checks:", "failed" if failures else "passed")
    sys.exit(1 if failures else 0)


main()
