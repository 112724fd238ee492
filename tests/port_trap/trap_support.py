"""Programs on the real-card path under the port trap, for the checks.

Each check runs inside in_private_lock.sh (its own /run/lock). A trapped run
gives the program's status, outputs and the trap's log; the log's accesses
are compared with what the same command prints with --simulation --trace.
"""
import os
import re
import stat
import subprocess
import sys
import tempfile

LOCK = "/run/lock/vantrel-0x250.lock"
ACCESS = re.compile(r"^[RW](8|16) 0x[0-9a-f]{3} 0x[0-9a-f]+$")
failures = []


def fail(text):
    failures.append(text)
    print("ÉCHEC : " + text, file=sys.stderr)


def finish():
    if failures:
        sys.exit(1)
    print("réussi")
    sys.exit(0)


def environment():
    env = dict(os.environ, LC_ALL="C.UTF-8")
    # LeakSanitizer stops the threads with ptrace, which the trap already holds.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    # A shared simulated card of this check alone, for the --simulation runs.
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="vantrel-trap-")
    return env


class Log:
    """The trap's log: (thread id, text) pairs."""

    def __init__(self, path):
        self.entries = []
        with open(path, encoding="utf-8") as f:
            for line in f:
                tid, _, text = line.rstrip("\n").partition(" ")
                self.entries.append((int(tid), text))

    def accesses(self, tids=None):
        return [t for tid, t in self.entries if ACCESS.match(t) and (tids is None or tid in tids)]

    def lines(self, prefix):
        return [(tid, t) for tid, t in self.entries if t.startswith(prefix)]


class Trapped:
    def __init__(self, status, out, err, log):
        self.status, self.out, self.err, self.log = status, out, err, log


def run_trapped(trap, args, options=(), timeout=60, env=None, stdin=None):
    logfile = tempfile.NamedTemporaryFile(prefix="trap-", suffix=".log", delete=False).name
    proc = subprocess.run([trap, *options, "--log", logfile, *args], capture_output=True, text=True,
                          timeout=timeout, env=env or environment(), stdin=stdin)
    if proc.returncode == 77:
        print("SKIP: " + proc.stderr.strip(), file=sys.stderr)
        sys.exit(77)
    return Trapped(proc.returncode, proc.stdout, proc.stderr, Log(logfile))


def simulated_trace(program, args, env=None, timeout=60):
    proc = subprocess.run([program, "--simulation", "--trace", *args], capture_output=True, text=True,
                          timeout=timeout, env=env or environment())
    return proc.returncode, [l for l in proc.stderr.splitlines() if ACCESS.match(l)]


def busy_reads_per_conversion(name, accesses):
    """Each conversion: the start, at most three busy status reads (fewer
    only when the program was held up a millisecond), done, the result."""
    text = " ".join(accesses)
    starts = text.count("W16 0x256 0x0000")
    waits = len(re.findall(r"W16 0x256 0x0000 (R8 0x255 0x01 ){0,3}R8 0x255 0x00 R16 0x256", text))
    if starts != waits:
        fail(f"{name} : {starts - waits} conversions sur {starts} sans leur attente de fin (état lu)")


def check_rules(name, log, lock_used=True):
    """No access refused; the ports taken by a process of one thread; no
    capability at the first access; the lock file, mode 0644."""
    for tid, text in log.lines("refused"):
        fail(f"{name} : accès refusé par le processeur ({tid} {text})")
    takes = log.lines("ioperm")
    if not takes:
        fail(f"{name} : aucun ioperm")
    for tid, text in takes:
        if not text.endswith(" = 0 threads 1"):
            fail(f"{name} : ports pris autrement que seul fil d'exécution ({text})")
    for tid, text in log.lines("first access"):
        if not text.startswith("first access CapEff 0000000000000000 CapPrm 0000000000000000 "):
            fail(f"{name} : privilège encore tenu au premier accès ({text})")
    if lock_used:
        try:
            mode = stat.S_IMODE(os.stat(LOCK).st_mode)
            if mode != 0o644:
                fail(f"{name} : {LOCK} en mode {mode:o}, pas 644")
        except FileNotFoundError:
            fail(f"{name} : {LOCK} jamais créé")


def busy_reads_collapsed(accesses):
    """The status reads of a wait as one: a conversion ends after three busy
    reads or a millisecond, whichever comes first, in simulation as under the
    trap, so their number follows the machine's load."""
    out = []
    for a in accesses:
        if a.startswith("R8 0x255") and out and out[-1].startswith("R8 0x255"):
            out[-1] = a
        else:
            out.append(a)
    return out


def same_sequence(name, trapped, simulated, kinds_only=False):
    trapped, simulated = busy_reads_collapsed(trapped), busy_reads_collapsed(simulated)
    if kinds_only:
        trapped = [" ".join(a.split()[:2]) for a in trapped]
        simulated = [" ".join(a.split()[:2]) for a in simulated]
    if trapped != simulated:
        for i, (a, b) in enumerate(zip(trapped + [""] * len(simulated), simulated + [""] * len(trapped))):
            if a != b:
                fail(f"{name} : accès {i} : « {a} » sous le piège, « {b} » en simulation "
                     f"({len(trapped)} accès contre {len(simulated)})")
                break
