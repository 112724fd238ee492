"""A program on the card started as root: through sudo (SUDO_UID, SUDO_GID,
SUDO_USER of an unprivileged user) it becomes that user, groups included,
before its first access, and writes in the user's own folder; without sudo
it says once that it runs as root; with --simulation it says nothing.

    in_private_lock.sh python3 invoking_user_check.py PORT_TRAP VANTREL_ACQ
"""
import os
import pwd
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from trap_support import LOCK, check_rules, environment, fail, finish, run_trapped

trap, acq = sys.argv[1], sys.argv[2]
if os.geteuid() != 0:
    print("SKIP: ce contrôle lance le programme en tant que root", file=sys.stderr)
    sys.exit(77)
try:
    user = pwd.getpwnam("nobody")
except KeyError:
    print("SKIP: pas d'utilisateur nobody", file=sys.stderr)
    sys.exit(77)
ROOT = ("vantrel-acq : fonctionne en tant que root : ses fichiers et réglages sont ceux de root ; lancé par sudo, "
        "il reprend l'utilisateur qui l'a lancé")


def without_sudo():
    env = environment()
    for name in ("SUDO_UID", "SUDO_GID", "SUDO_USER", "SUDO_COMMAND"):
        env.pop(name, None)
    return env


def first_access_ids(log):
    """The Uid, Gid and Groups fields of the program's /proc status at its
    first access, as the trap logged them."""
    lines = log.lines("first access")
    if not lines:
        return None
    words = lines[0][1].split()
    at = {name: words.index(name) for name in ("Uid", "Gid", "Groups")}
    return words[at["Uid"] + 1:at["Gid"]], words[at["Gid"] + 1:at["Groups"]], sorted(words[at["Groups"] + 1:])


# Through sudo: a log written in the user's own folder, mode 0700.
folder = tempfile.mkdtemp(prefix="sudo-trap-")
os.chown(folder, user.pw_uid, user.pw_gid)
output = os.path.join(folder, "x.csv")
env = dict(without_sudo(), SUDO_UID=str(user.pw_uid), SUDO_GID=str(user.pw_gid), SUDO_USER=user.pw_name)
if os.path.exists(LOCK):
    os.unlink(LOCK)
got = run_trapped(trap, [acq, "log", "EA2", "--interval", "1ms", "--count", "3", "--output", output], env=env)
if got.status != 0:
    fail(f"par sudo : code {got.status} ({got.err.strip()})")
elif os.stat(output).st_uid != user.pw_uid:
    fail(f"par sudo : {output} à l'uid {os.stat(output).st_uid}, pas {user.pw_uid}")
if "root" in got.err:
    fail(f"par sudo : « {got.err.strip()} »")
uid, gid = [str(user.pw_uid)] * 4, [str(user.pw_gid)] * 4
groups = sorted(str(g) for g in os.getgrouplist(user.pw_name, user.pw_gid))
ids = first_access_ids(got.log)
if ids != (uid, gid, groups):
    fail(f"par sudo : au premier accès Uid, Gid, Groups {ids}, attendu {(uid, gid, groups)}")
check_rules("par sudo", got.log)

# Through sudo on a kernel that refuses the ports: the program goes on,
# says the refusal, and is the user all the same (its file is the user's).
refused_output = os.path.join(folder, "refusee.csv")
got = run_trapped(trap, [acq, "log", "EA2", "--interval", "1ms", "--count", "3", "--output", refused_output],
                  options=["--kernel=no-ioperm"], env=env)
if got.status != 1 or "ioperm indisponible" not in got.err:
    fail(f"par sudo, ports refusés : code {got.status} ({got.err.strip()})")
elif not os.path.exists(refused_output) or os.stat(refused_output).st_uid != user.pw_uid:
    fail(f"par sudo, ports refusés : {refused_output} n'est pas à l'uid {user.pw_uid} ({got.err.strip()})")

# Root without sudo, on the card: said once. With --simulation, no port is
# taken: nothing said.
if os.path.exists(LOCK):
    os.unlink(LOCK)
got = run_trapped(trap, [acq, "read", "EA2"], env=without_sudo())
if got.status != 0 or got.err.splitlines().count(ROOT) != 1:
    fail(f"root sans sudo : code {got.status}, attendu une fois « {ROOT} » : « {got.err.strip()} »")
check_rules("root sans sudo", got.log)
simulated = subprocess.run([acq, "--simulation", "read", "EA2"], capture_output=True, text=True, timeout=30,
                           env=without_sudo())
if simulated.returncode != 0 or "root" in simulated.stderr:
    fail(f"root sans sudo, --simulation : code {simulated.returncode}, « {simulated.stderr.strip()} »")
finish()
