#!/usr/bin/env bash
# vantrel-acq capture as a program, on a shared simulated card of its own: a
# square from vantrel-acq wave on SA1, read back through the loopback (EA0),
# triggers on its rising and falling edges: the trigger's row at t = 0 is
# the first reading past the level, the one before it is short of it, and
# the pre-trigger holds its share of the window. With no edge, the time-out
# ends it with a failure and the header alone.
set -uo pipefail
acq=$1
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export LC_ALL=C.UTF-8
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
factor=${VANTREL_WAIT_FACTOR:-1}

# A 5 Hz square of 3 V peak: an edge every 100 ms, for as long as the checks take.
"$acq" --simulation wave SA1 square --frequency 5Hz --amplitude 3V --duration $((20 * factor))s 2>"$work/wave.err" &

# layout | inputs | trigger | pre-trigger % | window | trigger's column (- : not written) | level | slope
while IFS='|' read -r layout inputs trigger pre count column level slope; do
  [[ -z $layout || $layout == \#* ]] && continue
  [[ $layout == --long ]] && layout=""
  out=$work/capture.csv
  "$acq" --simulation capture "$inputs" --trigger "$trigger" --pretrigger "$pre" --count "$count" \
    --interval 1ms --hysteresis 0.5V --timeout $((5 * factor))s $layout --output "$out" 2>"$work/err" \
    || fail "capture $inputs --trigger $trigger : code $? ($(cat "$work/err"))"
  grep -q "^Déclenchement : EA0 " "$work/err" || fail "capture $trigger : message $(cat "$work/err")"
  /usr/bin/python3 - "$out" "$pre" "$count" "$column" "$level" "$slope" <<'PY' || fail "capture $inputs --trigger $trigger : $(cat "$work/err")"
import csv, sys
path, pre, count, column, level, slope = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], float(sys.argv[5]), sys.argv[6]
rows = list(csv.DictReader(open(path, newline="")))
if "input" in rows[0]:  # the long layout: the triggering input's lines
    rows = [{"time_s": r["time_s"], column: r["volts"]} for r in rows if r["input"] == column]
times = [float(r["time_s"]) for r in rows]
volts = [float(r[column]) for r in rows] if column != "-" else [0.0] * len(rows)
def fail(why):
    print(why, "\n", "\n".join(f"{t} {v}" for t, v in zip(times, volts)), file=sys.stderr)
    sys.exit(1)
if len(rows) != count:
    fail(f"{len(rows)} lignes au lieu de {count}")
before = sum(t < 0 for t in times)
if before != pre * count // 100:
    fail(f"{before} lignes avant le déclenchement au lieu de {pre * count // 100}")
at = times.index(0.0) if 0.0 in times else fail("aucune ligne à t = 0")
if at != before:
    fail(f"t = 0 à la ligne {at}, après {before} lignes avant")
if column == "-":
    sys.exit(0)
past = (lambda v: v >= level) if slope == "rising" else (lambda v: v <= level)
if not past(volts[at]):
    fail(f"{volts[at]} V au déclenchement : pas passé {level} V")
if at > 0 and past(volts[at - 1]):
    fail(f"{volts[at - 1]} V juste avant : déjà passé {level} V")
if sorted(times) != times:
    fail("temps dans le désordre")
print(f"déclenché à la ligne {at} : {volts[at - 1] if at else '-'} V puis {volts[at]} V")
PY
done <<'TABLE'
--wide|EA0|EA0:rising:0|25|100|EA0|0|rising
# The triggering input second in the tick, with another before it.
--wide|EA2,EA0|EA0:falling:1V|50|40|EA0|1|falling
--long|EA2,EA0|EA0:rising:-500mV|90|20|EA0|-0.5|rising
# Triggered by an input that is not written (only the window's place is seen).
--wide|EA3|EA0:rising:-1|10|30|-|-1|rising
TABLE

# A level the square never reaches: the time-out, status 1, the header alone.
"$acq" --simulation capture EA0 --trigger EA0:rising:5V --count 10 --interval 1ms --timeout 300ms \
  --output "$work/none.csv" 2>"$work/err"
status=$?
[[ $status -eq 1 ]] || fail "sans front : code $status ($(cat "$work/err"))"
grep -q "Aucun déclenchement en 0.300 s : EA0 montant à 5 V" "$work/err" || fail "sans front : $(cat "$work/err")"
[[ $(cat "$work/none.csv") == $'time_s,input,range_v,n,volts\r' ]] || fail "sans front : $(cat "$work/none.csv")"
echo "capture : déclenchements au bon endroit"
