# Sourced by the panel's program checks: an Xvfb of its own for each run
# (start_own_xvfb), the panel started there after a send, and the end of a
# run. The caller sets work (a temporary folder), panel and fail, and keeps
# xvfb_pid and panel_pid.

# shellcheck source=../support/own_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/own_xvfb.sh"

# Kills what the run left: the panel at once, then its X server.
stop() {
  [[ -n "$panel_pid" ]] && kill -KILL "$panel_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  panel_pid= xvfb_pid=
}

# The id of the visible window named $1 (a regular expression), within 20 s.
window_named() { DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

# The panel ($panel) on a display of its own, its trace in $2, once it has
# the keyboard focus and has made one "Envoi" to SA1; with FFF as $3, the
# three digits are set to F from the keyboard first. $1 names the run in
# failures.
start_panel_and_send() {
  local label=$1 trace=$2 digits=${3:-} window
  start_own_xvfb
  "$panel" -display "$display" --simulation --trace 2>"$trace" &
  panel_pid=$!
  window=$(window_named '^Convertisseurs de la carte Vantrel') || true
  [[ -n $window ]] || fail "$label : pas de fenêtre : $(cat "$trace")"
  DISPLAY=$display xdotool windowfocus --sync "$window" || fail "$label : la fenêtre ne prend pas le focus"
  if [[ $digits == FFF ]]; then
    # The focus starts on the output's number: Tab to each digit, F by 15
    # steps down.
    for _ in 1 2 3; do
      DISPLAY=$display xdotool key Tab; sleep 0.1
      DISPLAY=$display xdotool key --repeat 15 --delay 5 Down; sleep 0.1
    done
  fi
  # "Envoi" (SpeedButton1, at 40, 192 in Panel1, 81 x 22).
  DISPLAY=$display xdotool mousemove --window "$window" 80 203 click 1
  for _ in $(seq 100); do grep -q '^W8 0x251' "$trace" && break; sleep 0.05; done
  grep -q '^W8 0x251' "$trace" || fail "$label : l'envoi n'a pas eu lieu : $(cat "$trace")"
}
