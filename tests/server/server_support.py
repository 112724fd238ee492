"""Starts vantrel-scpi on a free loopback port and talks to it; every wait
has a deadline."""
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

# Every wait's deadline; a slower build (the asan preset) raises the factor.
DEADLINE = 10.0 * float(os.environ.get("VANTREL_WAIT_FACTOR", "1"))


class Server:
    def __init__(self, program, *args, expect_listen=True, runtime=None, env=None, vxi11=False):
        # A private XDG_RUNTIME_DIR: the simulated card is the user's, shared
        # by the programs started with the same one.
        self.owns_runtime = runtime is None
        self.runtime = runtime or tempfile.mkdtemp(prefix="vantrel-scpi-check-")
        self.log_path = tempfile.mktemp(prefix="stderr-", suffix=".log", dir=self.runtime)
        self.log_file = open(self.log_path, "wb")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, **(env or {}))
        listen = [] if any(a.startswith("--listen") for a in args) else ["--listen", "127.0.0.1:0"]
        # VXI-11 only where a check asks for it, in a namespace with its own
        # rpcbind: the others never register with the machine's.
        listen += [] if vxi11 or "--no-vxi11" in args else ["--no-vxi11"]
        self.process = subprocess.Popen([program, "--simulation", *listen, *args],
                                        stdout=subprocess.DEVNULL, stderr=self.log_file, env=env)
        self.port = None
        if expect_listen:
            line = self.wait_log(r"écoute sur (?:127\.0\.0\.1|\[::1\]|0\.0\.0\.0):(\d+)")
            self.port = int(line.group(1))

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_log(self, pattern, count=1):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            found = list(re.finditer(pattern, self.log()))
            if len(found) >= count:
                return found[count - 1]
            time.sleep(0.02)
        raise AssertionError(f"no {pattern!r} in the log:\n{self.log()}")

    def connect(self, host="127.0.0.1"):
        return Client(socket.create_connection((host, self.port), timeout=DEADLINE))

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=DEADLINE)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait(timeout=DEADLINE)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=DEADLINE)
        self.log_file.close()
        log = self.log()
        os.unlink(self.log_path)
        if self.owns_runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
        # A sanitizer's report (asan build) fails the check that ran it.
        if exc[0] is None and ("Sanitizer" in log or "runtime error:" in log):
            raise AssertionError("sanitizer report:\n" + log[-4000:])


class Client:
    def __init__(self, sock):
        self.sock = sock
        self.pending = b""

    def send(self, text):
        self.sock.sendall(text.encode() if isinstance(text, str) else text)

    def line(self):
        end = time.monotonic() + DEADLINE
        while b"\n" not in self.pending:
            if time.monotonic() > end:
                raise AssertionError("no answer")
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError(self.pending)
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode("utf-8", "replace")

    def line_of(self, size, deadline_factor=1):
        """A line of about size bytes, read as it comes."""
        end = time.monotonic() + DEADLINE * deadline_factor
        data = bytearray(self.pending)
        searched = 0
        while b"\n" not in data[searched:]:
            if time.monotonic() > end:
                raise AssertionError(f"{len(data)} bytes of about {size}")
            searched = len(data)
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise EOFError(len(data))
            data += chunk
        self.pending = bytes(data)
        return self.line()

    def ask(self, text):
        self.send(text + "\n")
        return self.line()

    def closed_by_peer(self):
        """True once the server has closed; what it sent meanwhile is kept
        in received."""
        self.received = b""
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            try:
                chunk = self.sock.recv(1 << 20)
            except ConnectionResetError:
                return True
            except TimeoutError:
                return False
            if not chunk:
                return True
            self.received += chunk
        return False

    def close(self):
        self.sock.close()
