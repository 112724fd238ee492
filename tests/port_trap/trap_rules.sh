# shellcheck shell=bash
# Sourced by the shell checks under the port trap: what every program's run
# must show in the trap's log ($1), named $2 in failures. The caller sets fail.
#   check_trap_rules LOG NAME
check_trap_rules() {
  local log=$1 name=$2 mode
  ! grep -q ' refused ' "$log" || fail "$name : accès refusé par le processeur : $(grep ' refused ' "$log")"
  grep -q ' ioperm ' "$log" || fail "$name : aucun ioperm"
  ! grep ' ioperm ' "$log" | grep -v -q ' = 0 threads 1$' ||
    fail "$name : ports pris autrement que seul fil d'exécution : $(grep ' ioperm ' "$log")"
  ! grep ' first access ' "$log" | grep -v -q 'CapEff 0000000000000000 CapPrm 0000000000000000 ' ||
    fail "$name : privilège encore tenu au premier accès : $(grep ' first access ' "$log")"
  mode=$(stat -c %a /run/lock/vantrel-0x250.lock 2>/dev/null) || fail "$name : fichier verrou jamais créé"
  [[ $mode == 644 ]] || fail "$name : fichier verrou en mode $mode"
}
# The id of the traced program: the thread that took the ports.
traced_program() {
  local pid
  for _ in $(seq 200); do
    pid=$(awk '$2 == "ioperm" { print $1; exit }' "$1" 2>/dev/null)
    [[ -n $pid ]] && { echo "$pid"; return 0; }
    sleep 0.05
  done
  return 1
}
# Waits at most 10 s for a line of the log ($1) matching $2 after its thread id.
wait_log() {
  for _ in $(seq 200); do grep -Eq "^[0-9]+ $2" "$1" && return 0; sleep 0.05; done
  return 1
}
