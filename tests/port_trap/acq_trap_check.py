"""vantrel-acq on the real-card path under the port trap: each command's port
accesses are those --simulation --trace prints (a capture, which waits for
EA5's sine, its readings and its window); the kernel's refusals give
today's messages; a SIGKILL after a send leaves the reset to the guardian.

    in_private_lock.sh python3 acq_trap_check.py PORT_TRAP VANTREL_ACQ
    in_private_lock.sh --lockdown python3 acq_trap_check.py PORT_TRAP VANTREL_ACQ --lockdown
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from trap_support import (LOCK, busy_reads_collapsed, busy_reads_per_conversion, check_rules, environment, fail, finish, run_trapped, same_sequence,
                          simulated_trace, Log)

trap, acq = sys.argv[1], sys.argv[2]
# --lockdown: in a namespace whose lockdown file says "[integrity]", that refusal alone.
lockdown = sys.argv[3:] == ["--lockdown"]
work = tempfile.mkdtemp(prefix="acq-trap-")

# command, compare values too (False: inputs that move with time, kinds and ports only)
COMMANDS = [
    (["send", "SA1", "2.5V"], True),
    (["send", "SA2", "0x123"], True),
    (["reset"], True),
    (["read", "EA2"], True),
    (["read", "EA3", "--range", "2.5", "--count", "3"], True),
    (["log", "EA2,EA3,EA4", "--interval", "1ms", "--count", "3", "--output", os.path.join(work, "log.csv")], True),
    (["wave", "SA1", "square", "--amplitude", "2V", "--period", "4ms", "--interval", "1ms", "--periods", "2"],
     "wave"),
    (["autotest"], False),
]

SQUARE_LEVELS = {"W16 0x250 0x099a", "W16 0x250 0x0666"}  # +2 V, -2 V


def check_wave(name, got, expected):
    """A waveform's updates follow the clock, and one late under the trap may
    be skipped: the same pairs (the value, then the send's end), of the
    values the simulation sends, as many as the program says it made, then
    the 0 V of its end."""
    accesses = got.log.accesses()
    # A square of 2 V peak takes two codes only, whatever updates are
    # skipped; a loaded machine may skip every update of one level in the
    # simulation's run too, so both are named here.
    values = set(expected[0::2]) | SQUARE_LEVELS
    pairs = list(zip(accesses[0::2], accesses[1::2]))
    made = re.search(r"Fin : (\d+) mises à jour", got.out + got.err)
    if len(accesses) % 2 or any(v not in values or e != "W8 0x251 0x00" for v, e in pairs):
        fail(f"{name} : accès autres qu'en simulation : {accesses}")
    elif not made or len(pairs) != int(made.group(1)) + 1 or pairs[-1][0] != "W16 0x250 0x0800":
        fail(f"{name} : {len(pairs)} envois pour « {made and made.group(0)} », le dernier {pairs[-1:]}")


def check_capture(name, got):
    """A capture on EA5's sine: every access one of EA5's readings, as many
    as the ticks until the trigger and after it, and the CSV's window with
    t = 0 at the first reading at or past 0 V after one below it."""
    accesses = busy_reads_collapsed(got.log.accesses())
    reading = ["W8 0x253 0x05", "W8 0x254 0x00", "W16 0x256 0x0000", "R8 0x255 0x00", "R16 0x256"]
    groups = [accesses[i:i + 5] for i in range(0, len(accesses), 5)]
    if not groups or any(len(g) != 5 or g[:4] != reading[:4] or not g[4].startswith(reading[4]) for g in groups):
        fail(f"{name} : accès autres que des lectures de EA5 : {accesses[:12]}")
    rows = [line.split(",") for line in got.out.splitlines()[1:]]
    at = [i for i, row in enumerate(rows) if row[0] == "0.000000"]
    if len(rows) != 10 or len(groups) < 10 or at != [2] or not float(rows[1][4]) < 0 <= float(rows[2][4]):
        fail(f"{name} : fenêtre autre que 10 lignes, t = 0 à la 3e, au passage de 0 V : {rows} "
             f"({len(groups)} lectures)")


CAPTURE = ["capture", "EA5", "--trigger", "EA5:rising:0V", "--count", "10", "--interval", "1ms",
           "--pretrigger", "20", "--timeout", "10s"]
if not lockdown:
    if os.path.exists(LOCK):
        os.unlink(LOCK)
    got = run_trapped(trap, [acq, *CAPTURE])
    if got.status != 0:
        fail(f"capture : code {got.status} sous le piège ({got.err.strip()})")
    else:
        check_rules("capture", got.log)
        check_capture("capture", got)
        busy_reads_per_conversion("capture", got.log.accesses())

for args, exact in [] if lockdown else COMMANDS:
    name = " ".join(args[:2])
    if os.path.exists(LOCK):
        os.unlink(LOCK)
    got = run_trapped(trap, [acq, *args])
    if got.status != 0:
        fail(f"{name} : code {got.status} sous le piège ({got.err.strip()})")
        continue
    check_rules(name, got.log)
    status, expected = simulated_trace(acq, args)
    if status != 0 or not expected:
        fail(f"{name} : la simulation échoue ({status})")
        continue
    if exact == "wave":
        check_wave(name, got, expected)
    else:
        same_sequence(name, got.log.accesses(), expected, kinds_only=not exact)
        busy_reads_per_conversion(name, got.log.accesses())

# The kernel's refusals: nothing accessed, today's message, status 1.
REFUSALS = [
    ("ENOSYS", ["--kernel=no-ioperm"], [], "le noyau ne permet pas l'accès aux ports d'E/S (ioperm indisponible)"),
    ("EPERM", [], ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"],
     "privilège CAP_SYS_RAWIO absent ; l'accorder une fois par : sudo setcap cap_sys_rawio+p " + acq),
]
if lockdown:
    REFUSALS = [("lockdown", ["--kernel=lockdown"], [],
                 "le noyau est verrouillé (lockdown) : accès direct aux ports d'E/S interdit")]
for name, options, before, message in REFUSALS:
    got = run_trapped(trap, [*before, acq, "read", "EA2"], options=options)
    if got.status != 1:
        fail(f"refus {name} : code {got.status}")
    if f"vantrel-acq : {message}\n" not in got.err:
        fail(f"refus {name} : message « {got.err.strip()} »")
    if got.log.accesses() or got.log.lines("refused"):
        fail(f"refus {name} : un accès malgré le refus")
    if [t for _, t in got.log.lines("ioperm")] != [f"ioperm 0x250 8 1 = -{name if name != 'lockdown' else 'EPERM'} threads 1"]:
        fail(f"refus {name} : {got.log.lines('ioperm')}")
if lockdown:
    finish()

# The guardian: the program killed after its first send; the reset through
# the ports it inherited.
logfile = os.path.join(work, "kill.log")
trapped = subprocess.Popen([trap, "--log", logfile, acq, "wave", "SA1", "dc", "--offset", "1V"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=environment())
deadline = time.monotonic() + 20
program = None
while time.monotonic() < deadline and program is None:
    time.sleep(0.05)
    if os.path.exists(logfile):
        log = Log(logfile)
        takes = log.lines("ioperm")
        if takes and "W8 0x251 0x00" in log.accesses():
            program = takes[0][0]
if program is None:
    trapped.kill()
    fail("gardien : pas d'envoi en 20 s")
    finish()
os.kill(program, signal.SIGKILL)
try:
    _, err = trapped.communicate(timeout=20)
except subprocess.TimeoutExpired:
    trapped.kill()
    fail("gardien : le piège ne finit pas après la fin du programme")
    finish()
if trapped.returncode != 128 + signal.SIGKILL:
    fail(f"gardien : code {trapped.returncode} au lieu de 137")
log = Log(logfile)
resets = [tid for tid, text in log.entries if text.startswith("R16 0x252")]
if not resets or resets[-1] == program:
    fail(f"gardien : pas de remise à zéro par le gardien (journal : {log.entries[-4:]}, {err.strip()})")
check_rules("gardien", log)
finish()
