#!/usr/bin/env bash
# vantrel-panel --autotest on the simulated card: exit status, verdict, and
# the reset read as the last access, also on failure. No window opens (no
# display is set).
set -uo pipefail
panel=$1
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=minimal LC_ALL=C.UTF-8

out=$("$panel" --simulation --autotest --trace 2>trace.err); status=$?
[[ $status -eq 0 ]] || fail "bonne carte : code $status"
grep -q "SA2 → EA1  0xFFF   4095  9.9836 .* bon" <<<"$out" || fail "tableau : $out"
[[ $(tail -n 1 trace.err) == "R16 0x252 0x0000" ]] || fail "pas de remise à 0 finale"

out=$("$panel" --simulation --fault=no-card --autotest --trace 2>trace.err); status=$?
[[ $status -eq 1 ]] || fail "carte absente : code $status"
grep -q "Carte absente ou muette" <<<"$out" || fail "message carte absente : $out"
[[ $(tail -n 1 trace.err) == "R16 0x252 0xffff" ]] || fail "carte absente : pas de remise à 0 finale"

out=$("$panel" --simulation --fault=refused --autotest 2>&1); status=$?
[[ $status -eq 1 ]] || fail "accès refusé : code $status"
grep -q "Accès aux ports de la carte refusé" <<<"$out" || fail "message refus : $out"
rm -f trace.err
echo "auto-test conforme"
