# shellcheck shell=bash
# Sourced by the window checks under the port trap, after they set
# trap_program: a work folder, fail, an environment of its own (home, runtime
# folder, no Wayland), the display and trap helpers, and the clean-up on exit.
work=$(mktemp -d)
fail() { echo "ÉCHEC : $*" >&2; [[ -f $work/log ]] && tail -n 20 "$work/log" >&2; exit 1; }
export LC_ALL=C.UTF-8 ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export HOME=$work XDG_RUNTIME_DIR=$work
xvfb_pid= panel_pid= trapped=
support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../panel/display_helpers.sh
source "$support_dir/../panel/display_helpers.sh"
# shellcheck source=trap_rules.sh
source "$support_dir/trap_rules.sh"
trap '[[ -n $trapped ]] && kill -KILL "$trapped" 2>/dev/null; stop; rm -rf "$work"' EXIT

# A windowed program under the trap on an Xvfb of its own, the trap's options
# first: sets trapped and panel_pid (the traced program), its standard error in
# $work/err; a trap that cannot run is a skip.
#   start_trapped_window NAME [TRAP_OPTION...] -- PROGRAM
start_trapped_window() {
  local name=$1 options=()
  shift
  while [[ $1 != -- ]]; do options+=("$1"); shift; done
  shift
  start_own_xvfb
  : >"$work/log"
  "$trap_program" "${options[@]}" --log "$work/log" "$1" -display "$display" 2>"$work/err" &
  trapped=$!
  panel_pid=$(traced_program "$work/log") || {
    wait "$trapped"; [[ $? -eq 77 ]] && { echo "SKIP: $(cat "$work/err")" >&2; exit 77; }
    fail "$name : aucun ioperm : $(cat "$work/err")"; }
}
