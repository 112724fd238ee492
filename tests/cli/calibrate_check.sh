#!/usr/bin/env bash
# vantrel-acq calibrate on a simulated card with errors: calibrated, it sends
# and reads true; a refused point keeps nothing; the calibration is kept
# across runs and refused for another card.
set -uo pipefail
acq=$1
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The card and the configuration of this test alone.
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$work/run"
store=$XDG_CONFIG_HOME/vantrel/etalonnage-carte-simulee.json

# X of "EA0  N=...  X=... V" within tolerance of a voltage.
near() {
  awk -v line="$1" -v want="$2" -v tol="$3" 'BEGIN {
    if (match(line, /X=[-0-9.e]+/) == 0) exit 1
    x = substr(line, RSTART + 2, RLENGTH - 2) + 0; d = x - want; if (d < 0) d = -d; exit !(d <= tol) }'
}

"$acq" --simulation card --errors 42 >/dev/null || fail "card --errors"
"$acq" --simulation send SA1 4.5V >/dev/null 2>&1
before=$("$acq" --simulation read EA0 --range 5 2>"$work/err")
near "$before" 4.5 0.0075 && fail "sans étalonnage, déjà juste ($before) : erreurs trop petites"
grep -q '^Volts : sans étalonnage\.$' "$work/err" || fail "lecture sans étalonnage non dite : $(cat "$work/err")"

# Enter at every point: the simulated bench sets each voltage itself.
printf '\n%.0s' {1..40} | "$acq" --simulation calibrate >"$work/out" 2>"$work/err" || fail "calibrate : $(cat "$work/err")"
grep -q '^SA2 : gain [0-9.]*, décalage [-+][0-9.]* codes, résidu à mi-échelle [-+]0\.[0-9]* code$' "$work/out" \
  || fail "résidu de SA2 absent : $(tail -3 "$work/out")"
grep -q '^Étalonnage n° 1 de la carte simulée n° [0-9]* enregistré dans ' "$work/out" || fail "non enregistré"
[[ -f $store ]] || fail "$store absent"

# Another run: sent and read through the calibration, within 7.5 mV (three codes of ±5 V) of 4.5 V.
"$acq" --simulation send SA1 4.5V >/dev/null 2>&1
after=$("$acq" --simulation read EA0 --range 5 2>"$work/err")
near "$after" 4.5 0.0075 || fail "étalonnée, EA0 lit « $after » pour 4,5 V"
grep -q '^Volts : étalonnage du [0-9-]*, échéance [0-9-]*\.$' "$work/err" || fail "étalonnage non dit : $(cat "$work/err")"

# A wrong voltage typed: refused, saying why, and the stored one kept.
cp "$store" "$work/kept.json"
printf '5\n' | "$acq" --simulation calibrate EA0 --range 10 >/dev/null 2>"$work/err" && fail "5 V tapés pour -9 V acceptés"
grep -q 'tension tapée 5 V, trop loin des -9 V demandés.*rien n.est enregistré' "$work/err" \
  || fail "refus : $(cat "$work/err")"
cmp -s "$store" "$work/kept.json" || fail "un étalonnage refusé a changé le fichier"

# A new card (its file made again): the stored calibration is another card's.
rm -f "$XDG_RUNTIME_DIR/vantrel-carte-simulee"
"$acq" --simulation read EA0 >/dev/null 2>"$work/err" || fail "lecture sur la nouvelle carte"
grep -q "Étalonnage refusé : $store est celui de la carte simulée n° [0-9]*, pas de la carte simulée n° [0-9]* ; volts nominaux\.$" \
  "$work/err" || fail "fichier d'une autre carte : $(cat "$work/err")"
grep -q '^Volts : sans étalonnage\.$' "$work/err" || fail "autre carte : volts dits étalonnés"

# --output: the calibration written elsewhere, the card's own store untouched.
cp "$store" "$work/kept.json"
printf '\n%.0s' {1..3} | "$acq" --simulation calibrate EA0 --range 10 --output "$work/other.json" >"$work/out" 2>"$work/err" \
  || fail "calibrate --output : $(cat "$work/err")"
grep -q "enregistré dans $work/other.json" "$work/out" || fail "--output : $(cat "$work/out")"
grep -q '"entree": "EA0"' "$work/other.json" || fail "--output : fichier sans EA0"
cmp -s "$store" "$work/kept.json" || fail "--output a changé l'étalonnage de la carte"

# Only EA0 and EA1 of the simulated card can be given known voltages.
"$acq" --simulation calibrate EA3 </dev/null >/dev/null 2>"$work/err"
[[ $? -eq 2 ]] || fail "calibrate EA3 : code $?"
grep -q "EA3 de la carte simulée a une tension fixe" "$work/err" || fail "calibrate EA3 : $(cat "$work/err")"
echo "étalonnage vérifié"
