#!/usr/bin/env bash
# vantrel-panel --autotest: exit status, verdict, the reset read as the last
# access (also on failure), the decimal comma of a French locale, and advice
# that follows the cause of a refusal. No window opens (no display is set);
# every run has a deadline. The real-card run holds no CAP_SYS_RAWIO, so its
# ports are refused and no access can happen.
set -uo pipefail
panel=$1
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=minimal LC_ALL=C.UTF-8
support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d)
# The shared simulated card of this test alone.
export XDG_RUNTIME_DIR=$work
trap 'rm -rf "$work"' EXIT
trace=$work/trace

run() { timeout 20 "$@"; }

out=$(run "$panel" --simulation --autotest --trace 2>"$trace"); status=$?
[[ $status -eq 0 ]] || fail "bonne carte : code $status"
grep -q "SA2 → EA1  0xFFF   4095  9.9836 .* bon" <<<"$out" || fail "tableau : $out"
[[ $(tail -n 1 "$trace") == "R16 0x252 0x0000" ]] || fail "pas de remise à 0 finale"

out=$(LC_ALL=fr_FR.UTF-8 run "$panel" --simulation --autotest); status=$?
[[ $status -eq 0 ]] || fail "virgule : code $status"
grep -q "SA2 → EA1  0xFFF   4095  9,9836 .* bon" <<<"$out" || fail "virgule : $out"

out=$(run "$panel" --simulation --fault=no-card --autotest --trace 2>"$trace"); status=$?
[[ $status -eq 1 ]] || fail "carte absente : code $status"
grep -q "^Échec : Aucune carte ne répond au port 0x250 : vérifier" <<<"$out" || fail "message carte absente : $out"
[[ $(tail -n 1 "$trace") == "R16 0x252 0xffff" ]] || fail "carte absente : pas de remise à 0 finale"

out=$(run "$panel" --simulation --fault=refused --autotest 2>&1); status=$?
[[ $status -eq 1 ]] || fail "accès refusé : code $status"
grep -q "Accès aux ports de la carte refusé : c'est la panne simulée" <<<"$out" || fail "message refus : $out"

# SIGTERM during the self-test (its trace held up by a reader that does not
# read): the signal waits for the final reset, which stays the last access,
# then ends the program (143) with the table written out.
/usr/bin/python3 - "$panel" "$work" "$support" <<'PY' >"$work/status" || fail "SIGTERM : $(cat "$work/status")"
import fcntl, os, signal, subprocess, sys, time
panel, work, support = sys.argv[1:4]
r, w = os.pipe()
fcntl.fcntl(w, 1031, 4096)  # F_SETPIPE_SZ: one page,
filler = b"#" * 3900 + b"\n"
os.write(w, filler)  # nearly full: the trace soon waits
with open(f"{work}/held.txt", "wb") as out:
    child = subprocess.Popen([panel, "--simulation", "--autotest", "--trace"], stdout=out, stderr=w)
os.close(w)
# Until the child waits on the full pipe.
if subprocess.run(["/usr/bin/python3", f"{support}/pipe_full.py", f"/proc/{os.getpid()}/fd/{r}",
                   str(child.pid)]).returncode != 0:
    child.kill()
    sys.exit("le tracé n'a jamais attendu sur le pipe plein")
child.send_signal(signal.SIGTERM)
trace = b""
while chunk := os.read(r, 65536):
    trace += chunk
with open(f"{work}/held-trace", "wb") as f:
    f.write(trace[len(filler):])
print(child.wait(timeout=20))
PY
[[ $(cat "$work/status") == -15 ]] || fail "SIGTERM pendant l'auto-test : code $(cat "$work/status")"
grep -q "^Résultat : " "$work/held.txt" || fail "SIGTERM pendant l'auto-test : tableau perdu : $(cat "$work/held.txt")"
[[ $(grep '^[RW]' "$work/held-trace" | tail -n 1) == "R16 0x252 0x0000" ]] || fail "SIGTERM : la remise à 0 n'est pas le dernier accès"

# The real card, started through a link of another name: the advice names
# the cause that start-up printed, and a command uses the program's real path.
real=$(readlink -f "$panel")
ln -s "$real" "$work/autre-nom"
# shellcheck source=../support/without_rawio.sh
source "$support/without_rawio.sh"
out=$(without_rawio timeout 20 "$work/autre-nom" --autotest 2>"$work/err"); status=$?
startup=$(cat "$work/err")
[[ $status -eq 1 ]] || fail "carte réelle sans privilège : code $status ($startup)"
grep -q "^Échec : Instruction privilégiée\.$" <<<"$out" || fail "carte réelle : $out"
case $startup in
  *"ioperm indisponible"*) expected="ce noyau n'offre pas ioperm" ;;
  *"verrouillé"*) expected="le noyau est verrouillé" ;;
  *"CAP_SYS_RAWIO absent"*)
    [[ $startup == *"sudo setcap cap_sys_rawio+p $real"* ]] || fail "démarrage sans chemin réel : $startup"
    expected="sudo setcap cap_sys_rawio+p $real)" ;;
  *) fail "refus inattendu au démarrage : $startup" ;;
esac
grep -qF "$expected" <<<"$out" || fail "conseil contraire à la cause « $startup » : $out"
[[ $out != *"<"* ]] || fail "conseil avec un chemin à remplir : $out"
echo "auto-test conforme"
