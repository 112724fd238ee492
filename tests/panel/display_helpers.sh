# Sourced by the panel's program checks: an Xvfb of its own for each run
# (start_own_xvfb), and the end of a run. The caller sets work (a temporary
# folder) and fail, and keeps xvfb_pid and panel_pid.

# shellcheck source=../support/own_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/own_xvfb.sh"

# Kills what the run left: the panel at once, then its X server.
stop() {
  [[ -n "$panel_pid" ]] && kill -KILL "$panel_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  panel_pid= xvfb_pid=
}
