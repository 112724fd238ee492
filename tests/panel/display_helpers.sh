# Sourced by the panel's program checks: an Xvfb of its own for each run,
# on a free display, and the end of a run. The caller sets work (a temporary
# folder) and fail, and keeps xvfb_pid and panel_pid.

# Kills what the run left: the panel at once, then its X server.
stop() {
  [[ -n "$panel_pid" ]] && kill -KILL "$panel_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  panel_pid= xvfb_pid=
}

# Starts an Xvfb on a free display and sets display.
start_xvfb() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
  [[ -s "$work/display" ]] || fail "Xvfb ne démarre pas"
  display=:$(head -n 1 "$work/display")
}
