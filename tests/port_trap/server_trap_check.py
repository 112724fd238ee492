"""vantrel-scpi on the real-card path under the port trap: readings and sends
from its connection threads, a waveform, the reset on SIGTERM, the kernel's
refusals (ENOSYS, EPERM as nobody) with today's messages, and the
guardian's reset after SIGKILL.

    in_private_lock.sh python3 server_trap_check.py PORT_TRAP VANTREL_SCPI SERVER_TESTS_DIR
    in_rpc_namespace.sh in_private_lock.sh python3 server_trap_check.py ... --vxi11
    in_private_lock.sh python3 server_trap_check.py ... --no-card
(--vxi11: a reading and a send through a VXI-11 link, beside the check's own rpcbind;
--no-card: the empty bus said as error 5, found once, then costing no access.)
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from trap_support import Log, busy_reads_collapsed, check_rules, environment, fail, finish

trap, server = sys.argv[1], sys.argv[2]
sys.path.insert(0, sys.argv[3])
from server_support import DEADLINE, Client  # noqa: E402

vxi11 = sys.argv[4:] == ["--vxi11"]
no_card = sys.argv[4:] == ["--no-card"]

READ_EA2 = ["W8 0x253 0x02", "W8 0x254 0x00", "W16 0x256 0x0000", "R8 0x255 0x01", "R8 0x255 0x01",
            "R8 0x255 0x01", "R8 0x255 0x00", "R16 0x256 0x0c00"]


class TrappedServer:
    def __init__(self, links=("--no-vxi11",), options=(), before=()):
        self.work = tempfile.mkdtemp(prefix="scpi-trap-")
        self.logfile = os.path.join(self.work, "trap.log")
        self.errfile = os.path.join(self.work, "stderr")
        with open(self.errfile, "wb") as err:
            self.process = subprocess.Popen([trap, *options, "--log", self.logfile, *before, server, "--listen",
                                             "127.0.0.1:0", *links], stdout=subprocess.DEVNULL, stderr=err,
                                            env=environment())
        found = self.wait(lambda: re.search(r"écoute sur 127\.0\.0\.1:(\d+)", self.err()), "écoute")
        self.port = int(found.group(1))
        self.pid = self.log().lines("ioperm")[0][0] if self.log().lines("ioperm") else None

    def err(self):
        with open(self.errfile, encoding="utf-8", errors="replace") as f:
            return f.read()

    def log(self):
        return Log(self.logfile)

    def wait(self, found, what):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            if self.process.poll() == 77:
                print("SKIP: " + self.err().strip(), file=sys.stderr)
                sys.exit(77)
            got = found()
            if got:
                return got
            time.sleep(0.02)
        self.process.kill()
        raise AssertionError(f"pas de {what} : {self.err()}")

    def connect(self):
        return Client(socket.create_connection(("127.0.0.1", self.port), timeout=DEADLINE))

    def end(self, sig):
        os.kill(self.pid, sig)
        try:
            return self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise


def contains(accesses, sequence):
    """sequence among the accesses, a wait's status reads counted as one."""
    accesses, sequence = busy_reads_collapsed(accesses), busy_reads_collapsed(sequence)
    n = len(sequence)
    return any(accesses[i:i + n] == sequence for i in range(len(accesses) - n + 1))


if vxi11:
    import pyvisa
    s = TrappedServer(links=())
    s.wait(lambda: re.search(r"VXI-11 sur 127\.0\.0\.1:(\d+)", s.err()), "VXI-11")
    inst = pyvisa.ResourceManager("@py").open_resource("TCPIP::127.0.0.1::INSTR", read_termination="\n",
                                                       write_termination="\n", timeout=int(DEADLINE * 1000))
    if inst.query("SOUR1:VOLT 2.5;*OPC?") != "1":
        fail("VXI-11 : SOUR1:VOLT 2.5 sans réponse")
    answer = inst.query("MEAS? (@2)")
    if abs(float(answer) - 5.0) > 0.01:
        fail(f"VXI-11 : MEAS? (@2) : {answer}")
    inst.close()
    status = s.end(signal.SIGTERM)
    if status != 0:
        fail(f"VXI-11 : SIGTERM : code {status} ({s.err().strip()})")
    accesses = s.log().accesses()
    if not contains(accesses, READ_EA2) or not contains(accesses, ["W16 0x250 0x0a00", "W8 0x251 0x00"]):
        fail(f"VXI-11 : accès absents ou autres ({accesses[:30]})")
    if not {tid for tid, text in s.log().entries if text in accesses} - {s.pid}:
        fail("VXI-11 : aucun accès par le fil d'exécution d'un lien")
    check_rules("vantrel-scpi (VXI-11)", s.log())
    finish()

NO_CARD = ('5,"Aucune carte ne repond au port 0x250 : verifier qu\'elle est bien enfoncee dans son '
           'connecteur et que son adresse est reglee sur 0x250"')
if no_card:
    # The empty bus: a reading finds it after one conversion's wait; a send
    # first finds it by one status read. Every later operation fails at
    # once, without an access.
    def one_conversion(accesses):
        """Its start, the status polled (all ones) until the deadline, the result (all ones)."""
        return (accesses[:3] == READ_EA2[:3] and accesses[-1:] == ["R16 0x256 0xffff"]
                and set(accesses[3:-1]) == {"R8 0x255 0xff"})

    for first, found in [("MEAS:VOLT:DC? (@2)", one_conversion),
                         ("SOUR1:VOLT 1", lambda accesses: accesses == ["R8 0x255 0xff"])]:
        s = TrappedServer(options=["--no-card"])
        c = s.connect()
        seen = []
        for command in [first, "MEAS:VOLT:DC? (@2)", "SOUR1:VOLT 1"]:
            c.send(command + "\n")
            answer = c.ask("SYST:ERR?")
            if answer != NO_CARD:
                fail(f"sans carte, {command} après {seen} : {answer}")
            seen.append(len(s.log().accesses()))
        c.close()
        accesses = s.log().accesses()
        s.end(signal.SIGTERM)
        if not found(accesses):
            fail(f"sans carte, {first} en premier : accès {accesses[:6]} … {accesses[-3:]}")
        if seen[1:] != seen[:1] * 2:
            fail(f"sans carte, {first} en premier : accès après chaque commande : {seen} ; attendu : aucun après "
                 "la première")
        check_rules(f"vantrel-scpi sans carte ({first})", s.log())
    finish()

# Readings and sends from two connections, a waveform, SIGTERM.
s = TrappedServer()
a, b = s.connect(), s.connect()
if a.ask("SOUR1:VOLT 2.5;*OPC?") != "1":
    fail("SOUR1:VOLT 2.5 sans réponse")
answer = b.ask("MEAS? (@0)")
if abs(float(answer) - 2.5) > 0.01:
    fail(f"MEAS? (@0) après SOUR1:VOLT 2.5 : {answer}")
answer = a.ask("MEAS? (@2)")
if abs(float(answer) - 5.0) > 0.01:
    fail(f"MEAS? (@2) : {answer}")
b.send("SOUR2:FUNC SIN;:SOUR2:FREQ 50;:SOUR2:VOLT 2;:OUTP2 ON\n")
s.wait(lambda: len([t for t in s.log().accesses() if t.startswith("W16 0x252")]) >= 5, "onde sur SA2")
if b.ask("OUTP2 OFF;*OPC?") != "1":
    fail("OUTP2 OFF sans réponse")
a.close()
b.close()
before = len(s.log().entries)
status = s.end(signal.SIGTERM)
if status != 0:
    fail(f"SIGTERM : code {status} ({s.err().strip()})")
log = s.log()
accesses = log.accesses()
for sequence, what in [(["W16 0x250 0x0a00", "W8 0x251 0x00"], "l'envoi de 2,5 V"), (READ_EA2, "la lecture de EA2")]:
    if not contains(accesses, sequence):
        fail(f"{what} : accès absents ou autres ({accesses[:30]})")
threads = {tid for tid, text in log.entries if text in accesses} - {s.pid}
if len(threads) < 2:
    fail(f"accès faits par {len(threads)} fils d'exécution autres que le principal ; attendu : ceux des connexions")
if not [t for _, t in log.entries[before:] if t.startswith("R16 0x252")]:
    fail("pas de remise à zéro après SIGTERM")
check_rules("vantrel-scpi", log)

# The kernel's refusals: said at start-up as today, no access, the readings
# refused.
for name, options, before, message in [
        ("ENOSYS", ["--kernel=no-ioperm"], [], "le noyau ne permet pas l'accès aux ports d'E/S (ioperm indisponible)"),
        ("EPERM", [], ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"],
         "privilège CAP_SYS_RAWIO absent ; l'accorder une fois par : sudo setcap cap_sys_rawio+p " + server)]:
    s = TrappedServer(options=options, before=before)
    if f"vantrel-scpi : {message}\n" not in s.err():
        fail(f"refus {name} : message « {s.err().strip()} »")
    c = s.connect()
    answer = c.ask("MEAS? (@2);:SYST:ERR?")
    if "Instruction privilegiee" not in answer:
        fail(f"refus {name} : MEAS? sans erreur : {answer}")
    c.close()
    s.pid = s.log().lines("ioperm")[0][0]
    s.end(signal.SIGTERM)
    if s.log().accesses() or s.log().lines("refused"):
        fail(f"refus {name} : un accès malgré le refus")

# The guardian after SIGKILL.
s = TrappedServer()
c = s.connect()
if c.ask("SOUR1:VOLT 1;*OPC?") != "1":
    fail("SOUR1:VOLT 1 sans réponse")
status = s.end(signal.SIGKILL)
if status != 128 + signal.SIGKILL:
    fail(f"SIGKILL : code {status}")
resets = [tid for tid, text in s.log().entries if text.startswith("R16 0x252")]
if not resets or resets[-1] == s.pid or resets[-1] in {t for t, x in s.log().lines("ioperm")}:
    fail(f"gardien : pas de remise à zéro par le gardien ({s.log().entries[-3:]})")
check_rules("vantrel-scpi (gardien)", s.log())
finish()
