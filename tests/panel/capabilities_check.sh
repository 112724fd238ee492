#!/usr/bin/env bash
# The panel on the real-card path, started without CAP_SYS_RAWIO (so the
# ports are refused and no access can happen) but, as root, with every other
# capability: once started it must hold none in any set.
set -uo pipefail
panel=$1
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
err=$(mktemp)
trap 'rm -f "$err"; [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null' EXIT

if [[ $(id -u) -eq 0 ]]; then
  capsh --drop=cap_sys_rawio -- -c 'exec "$0"' "$panel" 2>"$err" &
else
  "$panel" 2>"$err" &
fi
pid=$!

# The refusal line is written once every capability has been dropped.
for _ in $(seq 100); do
  grep -q . "$err" && break
  sleep 0.1
done
grep -q -E "CAP_SYS_RAWIO absent|noyau|refusé" "$err" || fail "pas de refus d'accès aux ports : $(cat "$err")"
status=$(grep '^Cap' "/proc/$pid/status") || fail "le panneau s'est arrêté : $(cat "$err")"
for set in CapInh CapPrm CapEff CapAmb; do
  grep -q "^$set:[[:space:]]*0000000000000000$" <<<"$status" || fail "$status"
done
if [[ $(id -u) -eq 0 ]]; then
  grep -q "^CapBnd:[[:space:]]*0000000000000000$" <<<"$status" || fail "$status"
fi
echo "aucun privilège après le démarrage"
