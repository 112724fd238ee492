#!/usr/bin/env bash
# The panel with the keyboard alone, with real X key events (xdotool), checked
# on the port trace of the simulated card: send 0xFFF to SA1, reset, read EA2
# on the +/- 5V range, open and close the Info window. Runs under
# tests/support/reader_session.sh: an Xvfb of its own, and the accessibility
# bridge on, as for a screen reader's user.
set -uo pipefail
panel=$(realpath "$1")
fail() { echo "ÉCHEC : $*" >&2; echo "--- trace :" >&2; cat "$work/trace" >&2; exit 1; }
[[ -n "${DISPLAY:-}" ]] || { echo "à lancer sous tests/support/reader_session.sh" >&2; exit 1; }
work=$(mktemp -d)
panel_pid=
cleanup() {
  [[ -n "$panel_pid" ]] && kill -KILL "$panel_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
: >"$work/trace"

"$panel" --simulation --trace 2>"$work/trace" &
panel_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Convertisseurs de la carte Vantrel' | head -n 1)
[[ -n "$window" ]] || fail "pas de fenêtre"
xdotool windowfocus --sync "$window" || fail "la fenêtre ne prend pas le focus"

# Real key events, one at a time, with time for the panel to handle each.
keys() { for key in "$@"; do xdotool key --delay 80 "$key"; sleep 0.1; done; }
# Waits at most 10 s for a line of the trace matching $1 (a regular expression).
wait_trace() {
  for _ in $(seq 200); do grep -Eq "$1" "$work/trace" && return 0; sleep 0.05; done
  fail "$2"
}
accesses() { grep -c '^[RW]' "$work/trace"; }
resets() { grep -c '^R16 0x252' "$work/trace"; }
# Presses the keys $1 and waits at most 10 s for one more reset than before.
keys_reset() {
  local before
  before=$(resets)
  keys "$1"
  for _ in $(seq 200); do [[ $(resets) -gt $before ]] && return 0; sleep 0.05; done
  fail "$2"
}

# The focus starts on selecS (output SA1); Tab visits the three digits.
keys Tab f Tab f Tab f alt+e
wait_trace '^W16 0x250 0x0fff$' "0xFFF n'est pas envoyé à SA1"
keys_reset alt+r "Alt+R ne remet pas à 0"

# The range's key takes the focus from the output side, as a click would:
# the outputs are reset. Two Down choose "+/- 5V"; from the range selector
# Tab goes on to "Lecture", then compteur, SelecV (two Up: EA2), and back.
keys_reset alt+c "Alt+C ne quitte pas le côté des sorties"
keys Down Down Tab Tab Tab Up Up shift+Tab shift+Tab space
wait_trace '^W8 0x254 0x01$' "la lecture n'est pas faite sur le calibre +/- 5V"
grep -q '^W8 0x253 0x02$' "$work/trace" || fail "la lecture n'est pas faite sur EA2"
wait_trace '^R16 0x256 ' "pas de résultat lu"

# F1 opens the Info window; Return presses its default button OK.
accesses_before_info=$(accesses)
keys F1
info=$(timeout 10 xdotool search --sync --onlyvisible --name '^Info$' | head -n 1)
[[ -n "$info" ]] || fail "F1 n'ouvre pas la fenêtre Info"
# Return goes where the focus is: once Info has it.
for _ in $(seq 200); do [[ $(xdotool getwindowfocus 2>/dev/null) == "$info" ]] && break; sleep 0.05; done
[[ $(xdotool getwindowfocus 2>/dev/null) == "$info" ]] || fail "la fenêtre Info n'a pas le focus"
keys Return
for _ in $(seq 200); do
  xdotool search --onlyvisible --name '^Info$' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Info$' >/dev/null 2>&1 && fail "Entrée ne ferme pas la fenêtre Info"
[[ $(accesses) -eq $accesses_before_info ]] || fail "la fenêtre Info a touché la carte"
kill -0 "$panel_pid" 2>/dev/null || fail "le panneau s'est arrêté"
# Ended as the session would: SIGTERM, status 128 + 15 (a sanitizer's report
# at the end would change it).
kill -TERM "$panel_pid"
for _ in $(seq 400); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$panel_pid" 2>/dev/null && fail "le panneau ne s'arrête pas sur SIGTERM"
wait "$panel_pid"; status=$?
panel_pid=
[[ $status -eq 143 ]] || fail "le panneau finit avec le code $status au lieu de 143"
echo "Clavier seul : envoi, remise à 0, lecture de EA2 sur +/- 5V et fenêtre Info : bon"
