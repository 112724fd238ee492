#!/usr/bin/env bash
# vantrel-panel on the real-card path under the port trap, on an Xvfb of its
# own, driven by real X key events: Envoi, the reset when the focus leaves the
# output side, Lecture, the close (as a window manager asks it); then a
# SIGKILL after a send, and the guardian's reset through the ports it
# inherited. Run in in_private_lock.sh.
#   panel_trap_check.sh PORT_TRAP VANTREL_PANEL
set -uo pipefail
trap_program=$(realpath "$1") panel=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=window_trap_support.sh
source "$here/window_trap_support.sh"

# The panel under the trap, its window focused; sets trapped, panel_pid, window.
start_trapped_panel() {
  start_trapped_window vantrel-panel -- "$panel"
  window=$(window_named '^Convertisseurs de la carte Vantrel') || true
  [[ -n $window ]] || fail "pas de fenêtre : $(cat "$work/err")"
  DISPLAY=$display xdotool windowfocus --sync "$window" || fail "la fenêtre ne prend pas le focus"
}
keys() { for key in "$@"; do DISPLAY=$display xdotool key --delay 80 "$key"; sleep 0.1; done; }
resets() { grep -c ' R16 0x252 ' "$work/log"; }

start_trapped_panel
# Envoi of 0xFFF to SA1: the focus starts on the output; Tab visits the digits.
keys Tab f Tab f Tab f alt+e
wait_log "$work/log" 'W16 0x250 0x0fff$' || fail "Envoi : 0xFFF non envoyé à SA1"
wait_log "$work/log" 'W8 0x251 0x00$' || fail "Envoi : pas de fin d'envoi"
before=$(resets)
# Leaving the output side resets the outputs.
keys alt+c
for _ in $(seq 200); do [[ $(resets) -gt $before ]] && break; sleep 0.05; done
[[ $(resets) -gt $before ]] || fail "sortie du côté des sorties : pas de remise à 0"
# Lecture of EA2 on +/- 5V.
keys Down Down Tab Tab Tab Up Up shift+Tab shift+Tab space
wait_log "$work/log" 'W8 0x254 0x01$' || fail "Lecture : pas sur le calibre +/- 5V"
wait_log "$work/log" 'R16 0x256 0x0fff$' || fail "Lecture : pas de résultat, ou pas celui de EA2 (5 V, le haut du calibre +/- 5V : 0xfff)"
# The close: the panel resets the outputs and ends, status 0.
before=$(resets)
DISPLAY=$display /usr/bin/python3 "$here/close_window.py" "$window" || fail "demande de fermeture impossible"
timeout 20 tail --pid="$trapped" -f /dev/null || fail "la fermeture ne finit pas le panneau"
wait "$trapped"; status=$?; trapped=
[[ $status -eq 0 ]] || fail "fermeture : code $status : $(cat "$work/err")"
[[ $(resets) -gt $before ]] || fail "fermeture : pas de remise à 0"
check_trap_rules "$work/log" "vantrel-panel"
threads=$(grep -E '^[0-9]+ [RW](8|16) ' "$work/log" | awk '{print $1}' | sort -u | wc -l)
stop

# The guardian: SIGKILL after a send; its reset, by another process.
rm -f /run/lock/vantrel-0x250.lock
start_trapped_panel
keys alt+e
wait_log "$work/log" 'W8 0x251 0x00$' || fail "gardien : l'envoi n'a pas eu lieu"
kill -KILL "$panel_pid"
timeout 20 tail --pid="$trapped" -f /dev/null || fail "gardien : le piège ne finit pas"
wait "$trapped"; status=$?; trapped=
[[ $status -eq 137 ]] || fail "gardien : code $status"
last=$(grep ' R16 0x252 ' "$work/log" | tail -n 1 | awk '{print $1}')
[[ -n $last && $last != "$panel_pid" ]] || fail "gardien : pas de remise à 0 par le gardien"
grep -q "sorties remises à 0 par son gardien" "$work/err" || fail "gardien muet : $(cat "$work/err")"
check_trap_rules "$work/log" "vantrel-panel (gardien)"
echo "vantrel-panel sous le piège : Envoi, remise à 0 en quittant les sorties, Lecture, fermeture, gardien ($threads fils d'exécution aux ports) : bon"
