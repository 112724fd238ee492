#!/usr/bin/env bash
# The windowed programs on a kernel that refuses the ports, under the port
# trap: without ioperm (ENOSYS) and locked down, each opens its window, says
# the refusal on standard error as it does today, and makes no access. Run in
# in_private_lock.sh (--lockdown for the lockdown mode).
#   window_refusal_check.sh PORT_TRAP KERNEL_MODE VANTREL_PANEL VANTREL_SCOPE
set -uo pipefail
trap_program=$(realpath "$1") mode=$2 panel=$(realpath "$3") scope=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=window_trap_support.sh
source "$here/window_trap_support.sh"

case $mode in
  no-ioperm) said="le noyau ne permet pas l'accès aux ports d'E/S (ioperm indisponible)" result=-ENOSYS ;;
  lockdown) said="le noyau est verrouillé (lockdown) : accès direct aux ports d'E/S interdit" result=-EPERM ;;
  *) fail "mode $mode inconnu" ;;
esac

# program, its window's name, its name in messages.
refused_run() {
  local program=$1 window_name=$2 name=$3 window status
  start_trapped_window "$name" "--kernel=$mode" -- "$program"
  grep -q " ioperm 0x250 8 1 = $result threads 1\$" "$work/log" ||
    fail "$name : ioperm autre que refusé ($result) : $(grep ' ioperm ' "$work/log")"
  window=$(window_named "$window_name") || true
  [[ -n $window ]] || fail "$name : pas de fenêtre : $(cat "$work/err")"
  grep -qxF "$name : $said" "$work/err" || fail "$name : refus non dit (« $said ») : $(cat "$work/err")"
  kill -TERM "$panel_pid"
  timeout 20 tail --pid="$trapped" -f /dev/null || fail "$name : SIGTERM ne le finit pas"
  wait "$trapped"; status=$?; trapped=
  [[ $status -ne 139 ]] || fail "$name : SIGSEGV ($status)"
  ! grep -Eq '^[0-9]+ ([RW](8|16) |refused )' "$work/log" || fail "$name : accès aux ports : $(grep -E ' [RW](8|16) | refused ' "$work/log")"
  stop
}

refused_run "$panel" '^Convertisseurs de la carte Vantrel' vantrel-panel
refused_run "$scope" '^Enregistreur Vantrel' vantrel-scope
echo "vantrel-panel et vantrel-scope, noyau $mode sous le piège : fenêtre, refus dit, aucun accès : bon"
