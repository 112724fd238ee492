#!/usr/bin/env bash
# A program (the panel, the recorder or vantrel-acq) started with
# capabilities to lose (every one but CAP_SYS_RAWIO, so that its ports are
# refused and no access can happen): once started, on the real-card path as
# on the simulated card, it holds none in any set. vantrel-acq is checked
# while it logs on the simulated card (on the real card it ends at once).
# As root the capabilities are root's; otherwise those of root in a new user
# namespace (skipped, status 77, where the system offers none).
set -uo pipefail
panel=$1
# --guardian: the program starts a guardian of the outputs on the simulated card.
guardian_expected=${2:-}
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
work=$(mktemp -d)
# The shared simulated card of this test alone.
export XDG_RUNTIME_DIR=$work
pid=
trap '[[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# shellcheck source=../support/without_rawio.sh
source "$(dirname "$0")/../support/without_rawio.sh"
launcher=("${drop_rawio[@]}")
if [[ $(id -u) -ne 0 ]]; then
  unshare --user --map-root-user true 2>/dev/null || {
    echo "ni root ni espace de noms utilisateur : rien à abandonner, test sauté"
    exit 77
  }
  launcher=(unshare --user --map-root-user "${launcher[@]}")
fi
# There is something to lose.
before=$("${launcher[@]}" grep "^CapEff" /proc/self/status)
[[ $before != *"0000000000000000" ]] || fail "aucune capacité à perdre : $before"

zero="0000000000000000"
# check NAME STDERR ARGUMENTS...: starts the panel, then waits (at most
# 10 s) until every set is empty and standard error matches STDERR.
check() {
  local name=$1 said=$2
  shift 2
  "${launcher[@]}" "$panel" "$@" 2>"$work/err" &
  pid=$!
  local status=""
  heard() { [[ -z $said ]] || grep -q -E "$said" "$work/err"; }
  for _ in $(seq 100); do
    status=$(grep '^Cap' "/proc/$pid/status" 2>/dev/null) || fail "$name : le panneau s'est arrêté : $(cat "$work/err")"
    [[ $(grep -c ":[[:space:]]*$zero$" <<<"$status") -eq 5 ]] && heard && break
    sleep 0.1
  done
  heard || fail "$name : standard d'erreur inattendu : $(cat "$work/err")"
  for set in CapInh CapPrm CapEff CapAmb CapBnd; do
    grep -q "^$set:[[:space:]]*$zero$" <<<"$status" || fail "$name : $status"
  done
  # The guardian of the outputs holds none either.
  local guardian
  guardian=$(pgrep -P "$pid" -x vantrel-gardien)
  [[ $name != "carte simulée" || -z $guardian_expected || -n $guardian ]] ||
    fail "$name : pas de gardien des sorties"
  if [[ -n $guardian ]]; then
    status=$(grep '^Cap' "/proc/$guardian/status")
    [[ $(grep -c ":[[:space:]]*$zero$" <<<"$status") -eq 5 ]] || fail "$name : gardien : $status"
  fi
  { kill -KILL "$pid" && wait "$pid"; } 2>/dev/null
  pid=
}

if [[ $(basename "$panel") == vantrel-acq ]]; then
  check "carte simulée" "" --simulation log EA2 --interval 1ms --duration 20s --output "$work/caps.csv"
  echo "aucun privilège après le démarrage"
  exit 0
fi
# On the real card the refusal line is written once every capability is gone.
check "carte réelle" "CAP_SYS_RAWIO absent|noyau|refusé"
check "carte simulée" "" --simulation
echo "aucun privilège après le démarrage"
