#!/usr/bin/python3
"""vantrel-scpi --simulation over VXI-11 with clients nobody here wrote:
PyVISA's pure-Python backend (Debian's python3-pyvisa-py) by
TCPIP::127.0.0.1::INSTR, and lxi-tools. Run by in_rpc_namespace.sh, in a
network namespace of its own with its own rpcbind, whose process id it is
given in RPCBIND_PID.
  vxi11_check.py VANTREL_SCPI"""
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_support import DEADLINE, Server  # noqa: E402

import pyvisa  # noqa: E402

program = sys.argv[1]
rm = pyvisa.ResourceManager("@py")
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(f"{what} {detail}")
        print(f"FAIL: {what} {detail}", file=sys.stderr)


def vxi11_server(*args):
    server = Server(program, *args, vxi11=True)
    server.wait_log(r"VXI-11 sur 127\.0\.0\.1:(\d+)")
    return server


def instr(name="TCPIP::127.0.0.1::INSTR"):
    return rm.open_resource(name, read_termination="\n", write_termination="\n", timeout=int(DEADLINE * 1000))


def eventually(condition):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def locked_out(inst):
    """The session is refused for another's lock: its write fails (PyVISA
    says I/O error for any refused write) and its status byte read tells
    why."""
    try:
        inst.write("SOUR2:VOLT 0.5")
        return False
    except pyvisa.errors.VisaIOError:
        pass
    try:
        inst.read_stb()
        return False
    except pyvisa.errors.VisaIOError as error:
        return error.error_code == pyvisa.constants.StatusCode.error_resource_locked


# What a user's script does: identify, set and read back, measure, fetch an
# acquisition in binary, with both INSTR names.
with vxi11_server() as server:
    inst = instr()
    idn = inst.query("*IDN?")
    check("*IDN? over INSTR", idn.startswith("Vantrel,vantrel-scpi,SIMULATION,"), idn)
    inst.write("SOUR1:VOLT 2.5")
    check("a setting read back", inst.query("SOUR1:VOLT?") == "2.5")
    volts = inst.query_ascii_values("MEAS:VOLT:DC? 10,(@2:4)")
    check("three channels measured", volts == [5.0, 0.0, -2.5], volts)
    inst.write("ROUT:SCAN (@2,4);:TRIG:COUN 50;TIM 0;:FORM REAL,64")
    block = inst.query_binary_values("READ?", datatype="d", is_big_endian=True)
    check("REAL,64 readings", block == [5.0, -2.5] * 50, block[:4])
    # Larger than a device_read's chunk and than the answers held: it comes
    # in pieces, each read as it is made.
    inst.write("ROUT:SCAN (@2,4);:TRIG:COUN 100000;TIM 0")
    block = inst.query_binary_values("READ?", datatype="d", is_big_endian=True)
    check("200 000 REAL,64 readings", len(block) == 200000 and block[-2:] == [5.0, -2.5], len(block))
    other = instr("TCPIP::127.0.0.1::inst0::INSTR")
    check("inst0 named", other.query("*IDN?") == idn)
    other.close()

    # The status byte out of band: an error with *SRE 4 requests service.
    inst.write("*CLS;*SRE 4")
    check("no error, no request", inst.read_stb() & 0x44 == 0)
    inst.write("NO:SUCH:COMMAND")
    stb = inst.read_stb()
    check("error: error queue and RQS bits", stb & 0x44 == 0x44, hex(stb))
    check("the error itself", inst.query("SYST:ERR?").startswith("-113,"))
    check("read: the bits fall", inst.read_stb() & 0x44 == 0)
    # An answer waiting is MAV, and with *SRE 16 a request for service.
    inst.write("*SRE 16;*IDN?")
    stb = inst.read_stb()
    check("an answer waiting: MAV and RQS, 80", stb == 80, stb)
    check("its answer", inst.read() == idn)
    check("read: MAV and RQS fall", inst.read_stb() == 0)
    inst.write("*SRE 0")

    # The bus trigger starts the acquisition set up.
    inst.write("*RST;:ROUT:SCAN (@2);:TRIG:COUN 5;TIM 0;:FORM ASC")
    inst.assert_trigger()
    check("triggered run's readings", inst.query_ascii_values("FETC?") == [5.0] * 5)

    # Device clear ends a READ? of 1000 s at once; the next query gets its own
    # answer.
    inst.write("*RST;:ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01")
    inst.write("READ?")
    inst.timeout = 300
    try:
        inst.read()
        check("READ? of 1000 s answered", False)
    except pyvisa.errors.VisaIOError as error:
        check("timeout while READ? runs", error.error_code == pyvisa.constants.StatusCode.error_timeout, error)
    inst.timeout = int(DEADLINE * 1000)
    start = time.monotonic()
    inst.clear()
    check("*IDN? after clear", inst.query("*IDN?") == idn)
    spent = time.monotonic() - start
    check("clear ends READ? within 1 s", spent < 1.0 * float(os.environ.get("VANTREL_WAIT_FACTOR", "1")), spent)
    check("what clear dropped", inst.query("SYST:ERR?") == '-410,"Query INTERRUPTED;answers not delivered"')

    # A lock: another session's write is refused until the unlock.
    a, b = instr(), instr()
    a.lock_excl()
    check("write refused while locked", locked_out(b))
    # What the holder wrote runs before the unlock lets another in, though
    # device_write returned before it ran: a's line waits for a run of
    # 200 ms, then sets 2 V; b's -2.5 V comes after it, and stays once a's
    # line is surely done.
    a.write("ROUT:SCAN (@3);:TRIG:COUN 20;TIM 0.01;:INIT;*WAI;:SOUR2:VOLT 2")
    a.unlock()
    b.write("SOUR2:VOLT -2.5")
    a.query("*OPC?")
    volts = b.query("SOUR2:VOLT?")
    check("after unlock", volts == "-2.5", volts)
    a.close()
    b.close()

    # A client killed while it holds the lock, and waits in a device_read,
    # frees it.
    holder = subprocess.Popen([sys.executable, "-c", """
import pyvisa
inst = pyvisa.ResourceManager("@py").open_resource("TCPIP::127.0.0.1::INSTR", timeout=600000)
inst.lock_excl()
inst.write("ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01;:READ?")
print("locked", flush=True)
inst.read()
"""], stdout=subprocess.PIPE, text=True)
    check("holder locked", holder.stdout.readline().strip() == "locked")
    check("write refused while the holder lives", locked_out(inst))
    holder.kill()
    holder.wait(timeout=DEADLINE)

    def writes():
        try:
            inst.write("SOUR2:VOLT 0")
            return True
        except pyvisa.errors.VisaIOError:
            return False
    check("lock freed by the holder's death", eventually(writes))

    # Ten links opened and closed leave no descriptor and no thread.
    def resources():
        pid = server.process.pid
        return len(os.listdir(f"/proc/{pid}/fd")), len(os.listdir(f"/proc/{pid}/task"))
    def settled():
        """The counts once the connections ended before have gone."""
        last = resources()
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            time.sleep(0.2)
            now = resources()
            if now == last:
                return now
            last = now
        return last
    before = settled()
    for _ in range(10):
        extra = instr()
        extra.query("*IDN?")
        extra.close()
    check("no descriptor or thread left",
          eventually(lambda: all(now <= then for now, then in zip(resources(), before))), (before, resources()))

    # lxi-tools in its default mode: VXI-11.
    lxi = subprocess.run(["lxi", "scpi", "--address", "127.0.0.1", "*IDN?"], capture_output=True, text=True,
                         timeout=DEADLINE)
    check("lxi scpi *IDN?", lxi.stdout.strip() == idn, lxi.stdout + lxi.stderr)
    inst.close()
    check("stopped", server.stop() == 0)

# SIGTERM while a device_read waits for a READ?: the server ends, the
# outputs reset once.
with vxi11_server() as server:
    inst = instr()
    inst.write("SOUR1:VOLT 3;:ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01")
    inst.write("READ?")
    reader = threading.Thread(target=lambda: check("read ended by the stop", raises(inst.read)))

    def raises(call):
        try:
            call()
            return False
        except (pyvisa.errors.VisaIOError, OSError, EOFError, Exception):
            return True
    reader.start()
    server.wait_log(r"lien VXI-11 \d+ de")
    time.sleep(0.3)  # the read is waiting in the server
    check("SIGTERM: exit 0", server.stop() == 0)
    reader.join(timeout=DEADLINE)
    check("reset once", server.log().count("sorties remises à 0") == 1, server.log())

# Links are bounded by --max-clients, apart from socket clients; --allow
# guards VXI-11 as it guards the raw socket.
def opens():
    """A session, or None when the server refuses it (pyvisa-py raises a
    plain Exception for create_link's error)."""
    try:
        return instr()
    except Exception:  # noqa: BLE001
        return None


LONG_RUN = "ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01;:INIT"

with vxi11_server("--max-clients", "2") as server:
    raw = server.connect()
    check("a socket client beside the links", raw.ask("*IDN?").startswith("Vantrel,"))
    first, second = opens(), opens()
    check("two links", first is not None and second is not None)
    # Busy, they keep their links however silent.
    for inst in (first, second):
        if inst is not None:
            inst.write(LONG_RUN)
    check("a third refused", opens() is None, server.log())
    second.close()
    opened = []
    check("room again once one closed", eventually(lambda: opened.append(opens()) or opened[-1] is not None))
    third = opened[-1]
    for inst in (first, third):
        if inst is not None:
            inst.close()
    raw.close()
    server.stop()


def vxi11_port(server):
    return int(server.wait_log(r"VXI-11 sur 127\.0\.0\.1:(\d+)").group(1))


def served_after(what):
    """A new PyVISA client's *IDN?, and how long it took."""
    start = time.monotonic()
    try:
        inst = instr()
        idn = inst.query("*IDN?")
    except Exception as error:  # noqa: BLE001
        inst, idn = None, repr(error)
    waited = time.monotonic() - start
    print(f"a new VXI-11 client beside {what} waited {waited:.2f} s", file=sys.stderr)
    return inst, idn


# Sixteen TCP connections to the VXI-11 port that say nothing take every
# place (eight links' worth, two connections each); a new client is served
# within a few seconds all the same.
with vxi11_server() as server:
    port = vxi11_port(server)
    idle = [socket.create_connection(("127.0.0.1", port), timeout=DEADLINE) for _ in range(16)]
    inst, idn = served_after("16 idle connections")
    check("served beside 16 idle connections", idn.startswith("Vantrel,"), idn + server.log())
    check("a silent connection gave its place",
          "connexion VXI-11 de 127.0.0.1" in server.log() and "sa place va à" in server.log(), server.log())
    for s in idle:
        s.close()
    if inst is not None:
        inst.close()
    server.stop()

# Eight idle clients hold every link; a ninth is served, the one silent
# longest giving up its link and its connection.
with vxi11_server() as server:
    holders = [instr() for _ in range(8)]
    for inst in holders:
        inst.query("*OPC?")
    inst, idn = served_after("8 idle links")
    check("served beside 8 idle links", idn.startswith("Vantrel,"), idn + server.log())
    check("the first holder's link went", re.search(r"lien VXI-11 \d+ de .* fermé : silencieuse depuis", server.log()),
          server.log())
    holders[0].timeout = 1000  # pyvisa-py takes a closed connection for a silent one
    try:
        holders[0].query("*IDN?")
        check("the link given up is gone for its client", False)
    except Exception:  # noqa: BLE001
        pass
    check("the others keep theirs", holders[-1].query("*OPC?") == "1")
    for other in holders[1:] + [inst]:
        if other is not None:
            other.close()
    server.stop()

# --idle-timeout reaches the VXI-11 connections too.
with vxi11_server("--idle-timeout", "1") as server:
    silent = socket.create_connection(("127.0.0.1", vxi11_port(server)), timeout=DEADLINE)
    try:
        closed = silent.recv(1) == b""
    except ConnectionResetError:
        closed = True
    except TimeoutError:
        closed = False
    check("an idle VXI-11 connection is closed", closed)
    check("said", "coupée : silencieuse depuis 1 s" in server.log(), server.log())
    silent.close()
    server.stop()

with vxi11_server("--allow", "10.0.0.0/8") as server:
    check("a peer outside --allow refused", opens() is None)
    check("refusal said", "connexion VXI-11 de 127.0.0.1" in server.log() and "hors de --allow" in server.log(),
          server.log())
    server.stop()

# --no-vxi11: the raw socket only, nothing registered.
with Server(program, "--no-vxi11") as server:
    c = server.connect()
    check("raw socket with --no-vxi11", c.ask("*IDN?").startswith("Vantrel,"))
    rpcinfo = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True, timeout=DEADLINE)
    check("nothing registered", "395183" not in rpcinfo.stdout, rpcinfo.stdout)
    check("nothing said of VXI-11", "VXI-11" not in server.log(), server.log())
    c.close()
    server.stop()

# Without rpcbind: said once, the raw socket goes on. Only with an rpcbind
# of the check's own: the machine's is never stopped.
if os.environ.get("RPCBIND_PID"):
    rpcbind = int(os.environ["RPCBIND_PID"])
    os.kill(rpcbind, signal.SIGTERM)
    check("rpcbind stopped", eventually(lambda: subprocess.run(
        ["rpcinfo", "-p", "127.0.0.1"], capture_output=True, timeout=DEADLINE).returncode != 0))
    with Server(program, vxi11=True) as server:
        c = server.connect()
        check("raw socket without rpcbind", c.ask("*IDN?").startswith("Vantrel,"))
        check("said once", server.log().count("VXI-11 non servi") == 1, server.log())
        c.close()
        check("stopped without rpcbind", server.stop() == 0)
else:
    print("the machine's own rpcbind: the start without rpcbind is not tried", file=sys.stderr)

if failures:
    sys.exit(1)
print("vxi11_check: ok")
