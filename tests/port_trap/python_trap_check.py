"""The vantrel module on the real-card path, under the port trap: Card()
takes the ports as vantrel-acq does (one thread, then no capability, the
ports kept for a later card), its
reads and sends are the card's accesses, its with block ends on SA1's 0 V,
a stream's thread and the caller's take turns;
a kernel without ioperm gives today's refusal as PortAccessRefused, an
empty bus NoCard.

    in_private_lock.sh python3 python_trap_check.py PORT_TRAP MODULE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from trap_support import busy_reads_per_conversion, check_rules, environment, fail, finish, run_trapped

trap, module = sys.argv[1], sys.argv[2]

ON_THE_CARD = """
import vantrel
with vantrel.Card() as card:
    card.send("SA1", 2.5)
    print(card.read([0, 2])[0])
with vantrel.Card(hold=True) as again:  # the ports stay the process's
    print(again.read(2)[0])
"""
# A stream's thread and the caller's read side by side: each conversion
# whole, so each input reads its own value.
TWO_THREADS = """
import numpy as np
import vantrel
with vantrel.Card() as card:
    with card.stream(2, 0, block=50, count=400) as stream:
        ea3 = card.read(3, count=400)
        ea2 = np.concatenate(list(stream))
    print(ea2.shape, set(ea2.ravel()), set(ea3.ravel()))
"""
# The card's faults, each as its exception class.
FAULT = """
import vantrel
with vantrel.Card() as card:
    try:
        card.read(2)
    except vantrel.CardError as failure:
        print(type(failure).__name__, ":", failure)
"""

env = dict(environment(), PYTHONPATH=module)
got = run_trapped(trap, ["/usr/bin/python3", "-c", ON_THE_CARD], env=env)
if got.status != 0 or got.out.split("\n")[:2] != ["[2.5 5. ]", "[5.]"]:
    fail(f"Card() sous le piège : statut {got.status}, « {got.out.strip()} », {got.err}")
check_rules("Card()", got.log)
accesses = got.log.accesses()
if "W16 0x250 0x0a00" not in accesses:
    fail(f"Card() : l'envoi de 2.5 V sur SA1 absent des accès ({accesses})")
# The last write to SA1, after its 2.5 V: the 0 V of the block's end, sent.
sa1 = [i for i, a in enumerate(accesses) if a.startswith("W16 0x250 ")]
if accesses[sa1[-1]:sa1[-1] + 2] != ["W16 0x250 0x0800", "W8 0x251 0x00"] or len(sa1) < 2:
    fail(f"Card() : la fin du bloc with ne remet pas SA1 à 0 V (accès {accesses})")

got = run_trapped(trap, ["/usr/bin/python3", "-c", TWO_THREADS], env=env)
if got.status != 0 or got.out.strip() != "(400, 1) {5.0} {0.0}":
    fail(f"Card() à deux fils : statut {got.status}, « {got.out.strip()} », {got.err}")
check_rules("Card() à deux fils", got.log)
busy_reads_per_conversion("Card() à deux fils", got.log.accesses())

got = run_trapped(trap, ["/usr/bin/python3", "-c", FAULT], options=["--kernel=no-ioperm"], env=env)
if got.status != 0 or got.out.strip() != "PortAccessRefused : Instruction privilégiée" or got.log.accesses():
    fail(f"Card() sans ioperm : statut {got.status}, « {got.out.strip()} », {got.err}, "
         f"accès {got.log.accesses()}")
if "ioperm" not in got.err:
    fail(f"Card() sans ioperm : le refus n'est pas dit au départ ({got.err})")

got = run_trapped(trap, ["/usr/bin/python3", "-c", FAULT], options=["--no-card"], env=env)
if got.status != 0 or not got.out.strip().startswith("NoCard : Aucune carte ne répond au port 0x250"):
    fail(f"Card() sans carte : statut {got.status}, « {got.out.strip()} », {got.err}")
finish()
