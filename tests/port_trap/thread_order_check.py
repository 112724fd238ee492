"""The ports asked for only by a process of one thread: vantrel-acq with a
thread started before its main (early_thread, preloaded) is refused with its
message, and the trap's log shows no ioperm call and no access.

    in_private_lock.sh python3 thread_order_check.py PORT_TRAP VANTREL_ACQ EARLY_THREAD_LIBRARY
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from trap_support import environment, fail, finish, run_trapped

trap, acq, early_thread = sys.argv[1:4]
REFUSED = ("vantrel-acq : ports de la carte non demandés : le programme compte déjà plusieurs fils d'exécution, "
           "et seul le fil qui les demande les recevrait")
env = environment()
# A library preloaded before the sanitizer's runtime, which it accepts so.
env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
preload = ["env", "LD_PRELOAD=" + early_thread]

# The library does start its thread.
threads = subprocess.run([*preload, "grep", "^Threads:", "/proc/self/status"], capture_output=True, text=True,
                         timeout=30, env=env).stdout.split()
if threads != ["Threads:", "2"]:
    fail(f"{early_thread} préchargée : {threads}, attendu 2 fils d'exécution")

got = run_trapped(trap, [*preload, acq, "read", "EA2"], env=env)
if got.status != 1:
    fail(f"read EA2 à deux fils : code {got.status}, attendu 1 ({got.err.strip()})")
if got.err.splitlines().count(REFUSED) != 1:
    fail(f"read EA2 à deux fils : message « {got.err.strip()} »")
for what, lines in [("ioperm", got.log.lines("ioperm")), ("iopl", got.log.lines("iopl")),
                    ("accès", got.log.accesses()), ("accès refusé", got.log.lines("refused"))]:
    if lines:
        fail(f"read EA2 à deux fils : {what} dans le journal du piège : {lines}")
finish()
