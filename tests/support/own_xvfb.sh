# shellcheck shell=bash
# Sourced by the checks that need a real X server: start_own_xvfb GEOMETRY
# starts an Xvfb that is this check's alone and sets xvfb_pid and display.
#
# Checks run side by side, so the servers are started one at a time (a lock
# shared by every check of the suite), each on a display that nothing
# listens on, named explicitly so that Xvfb takes its lock file. The server
# counts as ours once that lock file holds its pid and it answers a client;
# otherwise it is stopped and another display tried. No server resets when
# its last client leaves (-noreset): a program started just then would find
# no display.
#
# The caller defines fail.

_own_xvfb_listening() {  # display number $1 has a socket or a lock already
  [[ -e /tmp/.X$1-lock || -e /tmp/.X11-unix/X$1 ]] ||
    grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}

_own_xvfb_try() {  # starts Xvfb on display $1; true once it is ours
  local geometry=$2 owner
  Xvfb ":$1" -screen 0 "$geometry" -nolisten tcp -noreset \
    2>/dev/null {_own_xvfb_fd}>&- &
  xvfb_pid=$!
  for _ in $(seq 200); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    owner=
    read -r owner 2>/dev/null <"/tmp/.X$1-lock"
    if [[ "${owner:-}" == "$xvfb_pid" ]] &&
       DISPLAY=":$1" timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.05
  done
  kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  return 1
}

start_own_xvfb() {
  local geometry=${1:-1024x768x24} lock=${TMPDIR:-/tmp}/vantrel-xvfb-start.lock n tries=0
  exec {_own_xvfb_fd}>>"$lock" || fail "verrou $lock"
  flock -w 120 "$_own_xvfb_fd" || fail "Xvfb : verrou de démarrage occupé"
  for n in $(seq 20 200); do
    _own_xvfb_listening "$n" && continue
    (( tries++ < 3 )) || break
    if _own_xvfb_try "$n" "$geometry"; then
      display=:$n
      exec {_own_xvfb_fd}>&-
      return 0
    fi
  done
  exec {_own_xvfb_fd}>&-
  fail "Xvfb ne démarre pas"
}
