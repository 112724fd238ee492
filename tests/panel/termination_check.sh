#!/usr/bin/env bash
# How the panel ends, end to end on the simulated card, each run under an
# Xvfb of its own: SIGTERM, SIGINT and SIGHUP after a send, and the X server
# killed under it, each end with exactly one reset read, after the send.
# Then a run under another name (a symbolic link, argv[0] starting with a
# full stop): its error box is captioned after the executable's file, and
# SIGTERM still ends it while that box is open.
set -uo pipefail
panel=$(realpath "$1")
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d)
# The shared simulated card of this test alone.
export XDG_RUNTIME_DIR=$work
xvfb_pid= panel_pid=
# shellcheck source=display_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/display_helpers.sh"
trap 'stop; rm -rf "$work"' EXIT

# Waits at most 20 s for the panel to end and sets status.
wait_panel() {
  for _ in $(seq 400); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$panel_pid" 2>/dev/null && fail "$1 : le panneau ne s'arrête pas"
  wait "$panel_pid"; status=$?
  panel_pid=
}

# One reset read, after the send, and nothing after it.
check_one_reset() {
  local resets
  resets=$(grep -c '^R16 0x252' "$work/trace")
  [[ $resets -eq 1 ]] || fail "$1 : $resets remises à 0 : $(cat "$work/trace")"
  [[ $(grep '^[RW]' "$work/trace" | tail -n 1) == "R16 0x252 0x0000" ]] ||
    fail "$1 : la remise à 0 n'est pas le dernier accès : $(cat "$work/trace")"
}

for signal in TERM INT HUP; do
  start_panel_and_send "SIG$signal" "$work/trace"
  kill -s "$signal" "$panel_pid"
  wait_panel "SIG$signal"
  expected=$((128 + $(kill -l "$signal")))
  [[ $status -eq $expected ]] || fail "SIG$signal : code $status au lieu de $expected"
  check_one_reset "SIG$signal"
  stop
done

start_panel_and_send "X arrêté" "$work/trace"
kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=
wait_panel "X arrêté"
[[ $status -ne 0 ]] || fail "X arrêté : code 0"
check_one_reset "X arrêté"

# Another name: a link, and an argv[0] with a leading full stop.
start_own_xvfb
ln -s "$panel" "$work/Autre.nom"
(exec -a .lanceur "$work/Autre.nom" -display "$display" --simulation --fault=refused 2>"$work/trace") &
panel_pid=$!
window=$(window_named '^Convertisseurs de la carte Vantrel') || fail "nom : pas de fenêtre : $(cat "$work/trace")"
# "Lecture" (BitBtn2, at 8, 128 in Panel2, which starts at 168).
DISPLAY=$display xdotool mousemove --window "$window" 208 140 click 1
window_named '^Vantrel-panel$' >/dev/null || fail "nom : pas de boîte « Vantrel-panel »"
kill -TERM "$panel_pid"
wait_panel "SIGTERM pendant la boîte"
[[ $status -eq 143 ]] || fail "SIGTERM pendant la boîte : code $status"
grep -q 'Instruction privilégiée' "$work/trace" || fail "remise à 0 refusée non signalée : $(cat "$work/trace")"
stop
echo "fins du panneau conformes"
