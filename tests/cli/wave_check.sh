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
# Readings within the sine's values over the stretch of time the output may
# have held them (since the update that set it: at most the worst lateness
# the wave reports plus one interval before, plus 2 ms for the reading),
# two codes apart. The two programs' clocks differ by their start: the
# offset, from -0.2 s to 1 s, that fits the most readings is taken. Loose,
# for a loaded machine: nine readings in ten must fit (a wrong frequency,
# amplitude or phase fits few).
worst_us=$(sed -n 's/.*retard maximal \([0-9]*\) µs.*/\1/p' "$work/wave.err")
[[ -n $worst_us ]] || fail "wave : résumé $(cat "$work/wave.err")"
/usr/bin/python3 - "$work/ea0.csv" "$worst_us" <<'PY' || fail "EA0 ne suit pas le sinus de SA1"
import csv, math, sys
rows = [(float(r['time_s']), float(r['volts'])) for r in csv.DictReader(open(sys.argv[1], newline=''))]
assert len(rows) > 50, len(rows)
window = (float(sys.argv[2]) + 1000 + 2000) * 1e-6
f, peak, tolerance = 2.0, 5.0, 2 * 20 / 4096

def sine(t):
    return peak * math.sin(2 * math.pi * f * t)

def fits(t, v):
    # Within the least and greatest of the sine over [t - window, t].
    a, b = t - window, t
    values = [sine(a), sine(b)]
    k = math.ceil((a * f - 0.25) * 2)
    while (k / 2 + 0.25) / f <= b:
        values.append(sine((k / 2 + 0.25) / f))
        k += 1
    return min(values) - tolerance <= v <= max(values) + tolerance

fitted, offset = max((sum(fits(t + d / 2000, v) for t, v in rows), d) for d in range(-400, 2001))
print("%d lectures sur %d dans la fenêtre de %.1f ms, décalage %.1f ms" % (fitted, len(rows), window * 1e3, offset / 2))
sys.exit(0 if fitted * 10 >= len(rows) * 9 else 1)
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
