#!/usr/bin/env bash
# vantrel-acq wave as a program, on a shared simulated card of its own: a
# sine on SA1 read back through the loopback (EA0) by a log running beside
# it; every ending (its count, SIGINT, SIGTERM) resets the output it drove
# and leaves the other as another program set it; --hold keeps the last
# value.
set -uo pipefail
acq=$1
probe=$2
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export LC_ALL=C.UTF-8
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
factor=${VANTREL_WAIT_FACTOR:-1}

# A 2 Hz sine of 5 V peak on SA1 for 2 s, EA0 logged every 10 ms meanwhile.
"$acq" --simulation wave SA1 sine --frequency 2Hz --amplitude 5V --duration 2s 2>"$work/wave.err" &
wave=$!
"$acq" --simulation log EA0 --interval 10ms --duration 1500ms --output "$work/ea0.csv" 2>"$work/log.err" \
  || fail "log : $(cat "$work/log.err")"
wait "$wave" || fail "wave : code $? ($(cat "$work/wave.err"))"
grep -q "^Fin : [0-9]* mises à jour" "$work/wave.err" || fail "wave : résumé $(cat "$work/wave.err")"
# Each reading within 0.25 V (about 50 codes: one code, plus how far the
# sine moves while the two programs' clocks differ by 10 ms, loosely) of
# the sine at its time, the two clocks started within 0.2 s of each other:
# the best start offset is looked for.
/usr/bin/python3 - "$work/ea0.csv" <<'PY' || fail "EA0 ne suit pas le sinus de SA1"
import csv, math, sys
rows = [r for r in csv.DictReader(open(sys.argv[1], newline=''))]
times = [float(r['time_s']) for r in rows]
volts = [float(r['volts']) for r in rows]
assert len(rows) > 50, len(rows)
best = min(
    (max(abs(v - 5 * math.sin(2 * math.pi * 2 * (t + d / 1000))) for t, v in zip(times, volts)), d)
    for d in range(-200, 201))
print("écart maximal %.3f V, décalage %d ms" % best)
sys.exit(0 if best[0] <= 0.25 else 1)
PY

# The endings: SA2 is another program's, SA1 the waveform's. Job control
# on, so that a background job takes SIGINT as a program run at a terminal.
set -m
for ending in count INT TERM hold; do
  "$acq" --simulation send SA2 2.5V >/dev/null || fail "send"
  case $ending in
    count) args=(square --frequency 5Hz --amplitude 3V --periods 2) ;;
    hold) args=(dc --offset 3V --duration 50ms --hold) ;;
    *) args=(square --frequency 5Hz --amplitude 3V) ;;
  esac
  "$acq" --simulation wave SA1 "${args[@]}" 2>"$work/err" &
  pid=$!
  if [[ $ending == INT || $ending == TERM ]]; then
    # Running: SA1 driven away from 0 V (3 V, a code's rounding apart).
    for _ in $(seq $((500 * factor))); do
      [[ $("$probe") == *"SA1=2.99"* || $("$probe") == *"SA1=-2.99"* ]] && break
      sleep 0.01
    done
    kill -"$ending" "$pid"
  fi
  wait "$pid" || fail "$ending : code $? ($(cat "$work/err"))"
  state=$("$probe")
  [[ $ending == hold ]] && want_sa1="SA1=2.99" || want_sa1="SA1=0 "
  [[ $state == *"$want_sa1"* && $state == *"SA2=2.5"* ]] || fail "$ending : carte $state"
done
echo "wave : sinus relu, fins vérifiées"
