"""A broker, the bridge and subscribers for the checks of vantrel-mqtt, in a
network namespace of the check's own where only loopback exists: the
broker's port is then the namespace's, shared with no other test, and
nothing reaches the machine's network. Every wait has a deadline."""
import atexit
import os
import pwd
import queue
import signal
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEADLINE = 10.0 * float(os.environ.get("VANTREL_WAIT_FACTOR", "1"))
PORT = 1883


def enter_namespace():
    """Runs this check again in a network namespace of its own (77, saying why, where none can be made)."""
    if os.environ.get("VANTREL_MQTT_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    for tool in ("mosquitto", "mosquitto_sub", "mosquitto_passwd", "protoc", "ip", "unshare"):
        if not shutil.which(tool) and not os.path.exists("/usr/sbin/" + tool):
            print(f"SKIP: {tool} is not installed (scripts/setup-debian)")
            sys.exit(77)
    unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-rn"]
    if subprocess.run(unshare + ["true"], capture_output=True).returncode != 0:
        print("SKIP: no network namespace can be made here")
        sys.exit(77)
    env = dict(os.environ, VANTREL_MQTT_NETNS="1")
    sys.exit(subprocess.run(unshare + [sys.executable] + sys.argv, env=env).returncode)


def sparkplug_module(source):
    """The payload's schema compiled for Python by protoc, as the bridge's is for C++."""
    folder = tempfile.mkdtemp(prefix="vantrel-mqtt-proto-")
    atexit.register(shutil.rmtree, folder, True)
    subprocess.run(["protoc", "-I", os.path.join(source, "mqtt"), "--python_out", folder, "sparkplug_b.proto"],
                   check=True)
    sys.path.insert(0, folder)
    import sparkplug_b_pb2
    return sparkplug_b_pb2


def send_command(pb, subscriber, topic, *values):
    """A Sparkplug command (NCMD, DCMD) of (metric, value) pairs, each typed by its Python type."""
    message = pb.Payload()
    message.timestamp = int(time.time() * 1000)
    for name, value in values:
        metric = message.metrics.add()
        metric.name = name
        if isinstance(value, bool):
            metric.datatype = pb.Boolean
            metric.boolean_value = value
        elif isinstance(value, str):
            metric.datatype = pb.String
            metric.string_value = value
        else:
            metric.datatype = pb.Double
            metric.double_value = value
    subscriber.publish(topic, message.SerializeToString())


def wait_for(what, condition):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError(f"no {what} within {DEADLINE} s")


class Broker:
    """mosquitto on 127.0.0.1:1883 of the namespace, its sessions kept on disk across a restart."""

    def __init__(self, folder, users=None, extra=()):
        self.folder = folder
        # Started by root, mosquitto would become the user "mosquitto", who
        # cannot read the check's private folder: it stays who runs the check.
        config = [f"user {pwd.getpwuid(os.getuid()).pw_name}", f"listener {PORT} 127.0.0.1", "persistence true", f"persistence_location {folder}/",
                  "autosave_interval 1"]
        if users:
            passwords = os.path.join(folder, "passwd")
            open(passwords, "w").close()
            for user, password in users.items():
                subprocess.run(["mosquitto_passwd", "-b", passwords, user, password], check=True,
                               capture_output=True)
            config += ["allow_anonymous false", f"password_file {passwords}"]
        else:
            config += ["allow_anonymous true"]
        config += list(extra)
        self.config = os.path.join(folder, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write("\n".join(config) + "\n")
        self.process = None
        self.start()

    def start(self):
        log = open(os.path.join(self.folder, "broker.log"), "ab")
        self.process = subprocess.Popen(["mosquitto", "-c", self.config], stdout=log, stderr=log)
        wait_for("broker listening", lambda: subprocess.run(
            ["bash", "-c", f"exec 3<>/dev/tcp/127.0.0.1/{PORT}"], capture_output=True).returncode == 0)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=DEADLINE)


    def freeze_then_kill(self, frozen):
        """The broker takes nothing for frozen seconds (what was sent to it stays unacknowledged), then dies."""
        self.process.send_signal(signal.SIGSTOP)
        time.sleep(frozen)
        self.process.kill()
        self.process.wait(timeout=DEADLINE)


class Subscriber:
    """A paho-mqtt client that keeps every message, with the time it came."""

    def __init__(self, topics, client_id=None, durable=False, auth=None):
        import paho.mqtt.client as mqtt
        self.messages = queue.Queue()
        self.history = []  # every message, those next() took too
        self.client = mqtt.Client(client_id=client_id or "", clean_session=not durable)
        if auth:
            self.client.username_pw_set(*auth)
        self.topics = topics
        self.client.on_connect = lambda c, u, f, rc: [c.subscribe(t, qos=1) for t in self.topics]
        self.client.on_message = lambda c, u, m: self.keep((m.topic, m.payload, time.time()))
        self.client.reconnect_delay_set(0.1, 0.5)
        self.subscribed = queue.Queue()
        self.client.on_subscribe = lambda c, u, mid, q: self.subscribed.put(mid)
        self.client.connect("127.0.0.1", PORT, keepalive=5)
        self.client.loop_start()
        for _ in topics:
            self.subscribed.get(timeout=DEADLINE)

    def keep(self, message):
        self.history.append(message)
        self.messages.put(message)

    def next(self, topic_part, condition=lambda payload: True):
        """The next message whose topic has topic_part and whose payload meets condition."""
        end = time.monotonic() + DEADLINE
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no message on *{topic_part}* within {DEADLINE} s")
            try:
                topic, payload, _ = self.messages.get(timeout=left)
            except queue.Empty:
                continue
            if topic_part in topic and condition(payload):
                return topic, payload

    def drain(self, quiet=0.5):
        """Every message until none came for quiet seconds."""
        got = []
        while True:
            try:
                got.append(self.messages.get(timeout=quiet))
            except queue.Empty:
                return got

    def publish(self, topic, payload):
        self.client.publish(topic, payload, qos=1).wait_for_publish(DEADLINE)

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


class Bridge:
    """The bridge on the simulated card; with simulation=False on the real
    card's path, which only the port trap may run: launcher is then the trap
    and its options, started first."""

    def __init__(self, program, folder, *args, node="banc1", broker=f"mqtt://127.0.0.1:{PORT}", launcher=(),
                 simulation=True):
        self.log_path = os.path.join(folder, f"bridge-{time.monotonic_ns()}.log")
        self.log_file = open(self.log_path, "wb")
        env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder, LC_ALL="C.UTF-8")
        card = ["--simulation"] if simulation else []
        self.process = subprocess.Popen([*launcher, program, *card, "--broker", broker,
                                         "--node", node, *args], stdout=subprocess.DEVNULL, stderr=self.log_file,
                                        env=env)

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_log(self, text):
        return wait_for(f"« {text} » in the bridge's log:\n{self.log()}", lambda: text in self.log())

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            status = self.process.wait(timeout=DEADLINE)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
        # A sanitizer's report (asan build) fails the check that ran it.
        if "Sanitizer" in self.log() or "runtime error:" in self.log():
            raise AssertionError("sanitizer report:\n" + self.log()[-4000:])
        return status
