#!/usr/bin/env bash
# vantrel-acq --realtime as a program, on a shared simulated card of its own:
# read, log, capture and wave each say in one line whether the sampling thread got
# real-time scheduling, and make their run either way. Granted where the
# check runs with CAP_SYS_NICE (as root); refused without it and with
# RLIMIT_RTPRIO 0.
set -uo pipefail
acq=$1
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export LC_ALL=C.UTF-8
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
trap 'rm -rf "$work"' EXIT

granted="^vantrel-acq : temps réel : SCHED_FIFO priorité 10 pour le fil de mesure, "
refused="^vantrel-acq : temps réel refusé (il faut CAP_SYS_NICE, ou RLIMIT_RTPRIO de 11 au moins : le groupe vantrel-realtime le donne) ; ordonnancement ordinaire$"

# The commands, what each leaves on standard output or standard error when
# its run was made, and its status (a capture of a steady input ends with
# its time-out).
commands=(
  "read EA2 --realtime|^EA2  N=3072  X=5 V$|out|0"
  "log EA2 --interval 1ms --count 20 --realtime|^Fin : 20 mesures |err|0"
  "capture EA2 --trigger EA2:falling:0 --count 10 --interval 1ms --timeout 20ms --realtime|Aucun déclenchement en 0.020 s|err|1"
  "wave SA1 sine --frequency 10Hz --amplitude 1V --duration 50ms --realtime|^Fin : [0-9]* mises à jour |err|0"
)

has_sys_nice() { capsh --has-p=cap_sys_nice 2>/dev/null; }
# Without the right: no CAP_SYS_NICE (out of the bounding set, so that root's
# exec gets none), no real-time limit.
without_right=(prlimit --rtprio=0:0)
[[ $(id -u) -eq 0 ]] && without_right+=(capsh --drop=cap_sys_nice -- -c 'exec "$0" "$@"')

ran=0
for entry in "${commands[@]}"; do
  IFS='|' read -r args done_line done_on done_status <<<"$entry"
  for mode in granted refused; do
    if [[ $mode == granted ]]; then
      has_sys_nice || continue
      # shellcheck disable=SC2086
      timeout 20 "$acq" --simulation $args >"$work/out" 2>"$work/err"
      status=$?
      expected=$granted
    else
      # shellcheck disable=SC2086
      timeout 20 "${without_right[@]}" "$acq" --simulation $args >"$work/out" 2>"$work/err"
      status=$?
      expected=$refused
    fi
    [[ $status -eq $done_status ]] || fail "$mode, $args : code $status au lieu de $done_status ($(cat "$work/err"))"
    [[ $(grep -c "temps réel" "$work/err") -eq 1 ]] || fail "$mode, $args : une ligne de temps réel attendue : $(cat "$work/err")"
    grep -q "$expected" "$work/err" || fail "$mode, $args : $(cat "$work/err")"
    grep -q "$done_line" "$work/$done_on" || fail "$mode, $args : la mesure n'a pas été faite ($(cat "$work/out" "$work/err"))"
    ran=$((ran + 1))
  done
done
if ! has_sys_nice; then
  echo "IGNORÉ en partie : sans CAP_SYS_NICE, seul le refus est vérifié" >&2
  exit 77
fi
echo "$ran cas vérifiés"
