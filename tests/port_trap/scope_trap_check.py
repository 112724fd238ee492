"""vantrel-scope on the real-card path under the port trap: a recording of EA2
started and paused from the accessibility bus, its readings made by the
recording's reading thread, then the end on SIGTERM.

    in_private_lock.sh reader_session.sh python3 scope_trap_check.py PORT_TRAP VANTREL_SCOPE
"""
import os
import signal
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "support"))
import reader_check  # noqa: E402
from bus_application import application_named  # noqa: E402
from trap_support import Log, check_rules, environment, fail, finish  # noqa: E402

trap, scope = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="scope-trap-", dir=os.environ.get("HOME"))
logfile = os.path.join(work, "trap.log")
env = dict(environment(), XDG_CONFIG_HOME=work, XDG_RUNTIME_DIR=os.environ.get("XDG_RUNTIME_DIR", work))
err = open(os.path.join(work, "stderr"), "w+")
process = subprocess.Popen([trap, "--log", logfile, scope], env=env, stdout=subprocess.DEVNULL, stderr=err)


def log():
    return Log(logfile) if os.path.exists(logfile) else Log(os.devnull)


def stderr():
    err.seek(0)
    return err.read()


try:
    app = reader_check.wait_for(lambda: process.poll() is None and application_named("vantrel-scope"), 20)
    if process.poll() == 77:
        print("SKIP: " + stderr().strip(), file=sys.stderr)
        sys.exit(77)
    if app is None:
        fail("vantrel-scope n'apparaît pas sur le bus d'accessibilité : " + stderr())
        finish()
    program = log().lines("ioperm")[0][0]
    # EA2 alone: the first start's choice (EA0) given up, EA2 taken.
    reader_check.press(app, "check box", "EA0", "Toggle")
    reader_check.press(app, "check box", "EA2", "Toggle")
    reader_check.press(app, "push button", "Démarrer")
    readings = lambda: [tid for tid, text in log().entries if text == "R16 0x256 0x0c00"]
    if not reader_check.wait_for(lambda: len(readings()) >= 5):
        fail(f"pas de lectures de EA2 : {log().entries[-5:]} {stderr()}")
    reader_check.press(app, "push button", "Pause")
    reader_check.turn(0.3)
    if program in readings():
        fail("une lecture faite par le fil d'exécution principal, pas par celui de l'enregistrement")
    os.kill(program, signal.SIGTERM)
    status = process.wait(20)
    if status not in (0, 128 + signal.SIGTERM):
        fail(f"fin sur SIGTERM : code {status} ({stderr().strip()})")
    check_rules("vantrel-scope", log())
    reader_check.failures and fail("; ".join(reader_check.failures))
finally:
    if process.poll() is None:
        process.kill()
        process.wait(10)
finish()
