#!/usr/bin/env bash
# The guardian of the panel's outputs, end to end on a shared simulated card
# of this test's own, each run under an Xvfb of its own. The panel sends
# 0xFFF to SA1 (the three digits set to F from the keyboard, then "Envoi"),
# then dies by SIGKILL, SIGSEGV or SIGABRT: `vantrel-acq --simulation read
# EA0` then gives 0 V, and the card has answered exactly one reset more than
# the panel made. A normal end (SIGTERM, which closes the window; the
# self-test) leaves the card with the panel's own resets only. A guardian
# killed under the panel is reported by it.
set -uo pipefail
panel=$(realpath "$1") acq=$(realpath "$2") probe=$(realpath "$3")
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
ulimit -c 0
work=$(mktemp -d)
xvfb_pid= panel_pid=
# shellcheck source=display_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/display_helpers.sh"
trap 'stop; rm -rf "$work"' EXIT

# A card of its own for each run, powered on at its first use.
fresh_card() {
  XDG_RUNTIME_DIR=$(mktemp -d "$work/run.XXXXXX")
  export XDG_RUNTIME_DIR
}

# The panel on a fresh card, after it sent 0xFFF to SA1; sets guardian.
start_panel_sending_fff() {
  fresh_card
  start_panel_and_send "$1" "$work/err" FFF
  grep -q '^W16 0x250 0x0fff$' "$work/err" || fail "$1 : 0xFFF non envoyé à SA1 : $(cat "$work/err")"
  guardian=$(pgrep -P "$panel_pid" -x vantrel-gardien)
  [[ -n $guardian ]] || fail "$1 : pas de processus vantrel-gardien"
}

# Waits at most 20 s for the process $1 to end (or stay a zombie).
wait_gone() {
  local state
  for _ in $(seq 400); do
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
    [[ -z $state || $state == Z ]] && return 0
    sleep 0.05
  done
  return 1
}

# The card's resets, as it counted them.
card_resets() { "$probe" | sed -n 's/^resets=\([0-9]*\) .*/\1/p'; }
panel_resets() { grep -c '^R16 0x252' "$work/err"; }

for signal in KILL SEGV ABRT; do
  start_panel_sending_fff "SIG$signal"
  kill -s "$signal" "$panel_pid"
  wait "$panel_pid" 2>/dev/null; panel_pid=
  wait_gone "$guardian" || fail "SIG$signal : le gardien ne finit pas"
  out=$("$acq" --simulation read EA0) || fail "SIG$signal : lecture impossible : $out"
  [[ $out == "EA0  N=2048  X=0 V" ]] || fail "SIG$signal : SA1 encore à : $out"
  [[ $(card_resets) -eq $(($(panel_resets) + 1)) ]] ||
    fail "SIG$signal : $(card_resets) remises à 0 pour $(panel_resets) du panneau"
  grep -q "sorties remises à 0 par son gardien" "$work/err" || fail "SIG$signal : gardien muet : $(cat "$work/err")"
  stop
done

# A normal end: one reset, the panel's; the guardian ends with the panel.
start_panel_sending_fff "SIGTERM"
kill -TERM "$panel_pid"
wait "$panel_pid"; status=$?; panel_pid=
[[ $status -eq 143 ]] || fail "SIGTERM : code $status"
wait_gone "$guardian" || fail "SIGTERM : le gardien ne finit pas"
[[ $(panel_resets) -eq 1 && $(card_resets) -eq 1 ]] ||
  fail "SIGTERM : $(card_resets) remises à 0 pour $(panel_resets) du panneau"
grep -q "gardien" "$work/err" && fail "SIGTERM : $(cat "$work/err")"
stop

# The self-test: its resets, none more.
fresh_card
QT_QPA_PLATFORM=minimal timeout 20 "$panel" --simulation --autotest --trace >/dev/null 2>"$work/err" ||
  fail "auto-test : $(cat "$work/err")"
[[ $(card_resets) -eq $(panel_resets) ]] || fail "auto-test : $(card_resets) remises à 0 pour $(panel_resets)"

# A guardian killed under the panel is reported.
start_panel_sending_fff "gardien tué"
kill -KILL "$guardian"
for _ in $(seq 200); do grep -q "Le gardien des sorties s'est arrêté" "$work/err" && break; sleep 0.05; done
grep -q "Le gardien des sorties s'est arrêté (tué par le signal SIGKILL)" "$work/err" ||
  fail "gardien tué : non signalé : $(cat "$work/err")"
stop
echo "gardien des sorties conforme"
