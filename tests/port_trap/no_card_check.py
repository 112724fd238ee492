"""vantrel-acq on the real-card path with no card behind the ports (the
trap's --no-card: every read gives all ones): each command says once that no
card answers, with status 1; a send and a reset read the status once and
write nothing; a reading or a log waits for one conversion at most.

    in_private_lock.sh python3 no_card_check.py PORT_TRAP VANTREL_ACQ
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from trap_support import LOCK, check_rules, fail, finish, run_trapped

trap, acq = sys.argv[1], sys.argv[2]
NO_CARD = ("vantrel-acq : Aucune carte ne répond au port 0x250 : vérifier qu'elle est bien enfoncée dans son "
           "connecteur et que son adresse est réglée sur 0x250")
# One conversion started on the empty bus: its writes, the status polled
# (all ones) until the deadline, then the result read once (all ones).
CONVERSION_START = ["W8 0x253 0x02", "W8 0x254 0x00", "W16 0x256 0x0000"]
work = tempfile.mkdtemp(prefix="no-card-trap-")


def one_conversion(name, accesses):
    """The start of one conversion, its status reads, the result: nothing
    after, whatever the number of readings asked."""
    polled = accesses[len(CONVERSION_START):-1]
    if (accesses[:len(CONVERSION_START)] != CONVERSION_START or accesses[-1:] != ["R16 0x256 0xffff"]
            or not polled or set(polled) != {"R8 0x255 0xff"}):
        starts = accesses.count("W16 0x256 0x0000")
        fail(f"{name} : attendu une seule conversion puis plus aucun accès ; {len(accesses)} accès, "
             f"{starts} conversions commencées : {accesses[:6]} … {accesses[-4:]}")


# command, what the trap's log must hold
COMMANDS = [
    (["read", "EA2"], one_conversion),
    (["log", "EA2", "--interval", "1ms", "--count", "5"], one_conversion),
    (["log", "EA2,EA3,EA4", "--interval", "1ms", "--count", "5", "--output", os.path.join(work, "x.csv")],
     one_conversion),
    (["send", "SA1", "1V"], None),
    (["reset"], None),
]

for args, conversion in COMMANDS:
    name = " ".join(args[:2])
    if os.path.exists(LOCK):
        os.unlink(LOCK)
    got = run_trapped(trap, [acq, *args], options=["--no-card"])
    if got.status != 1:
        fail(f"{name} : code {got.status} sans carte, attendu 1 ({got.err.strip()})")
    said = got.err.splitlines().count(NO_CARD)
    if said != 1 or "conversion inachevée" in got.err:
        fail(f"{name} : carte absente dite {said} fois, attendu une : « {got.err.strip()} »")
    accesses = got.log.accesses()
    if conversion:
        conversion(name, accesses)
    elif accesses != ["R8 0x255 0xff"]:
        fail(f"{name} : attendu une seule lecture de l'état et aucune écriture ; accès : {accesses}")
    check_rules(name, got.log)
finish()
