#!/usr/bin/env bash
# The panel's trace to a reader that left (| head): the panel goes on, and
# SIGTERM still ends it through its safe ending (status 143), never by
# SIGPIPE (141) with an output left driven.
set -uo pipefail
panel=$1
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
# The shared simulated card of this test alone.
export XDG_RUNTIME_DIR=$work
pid=
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

mkfifo "$work/trace"
"$panel" --simulation --trace 2>"$work/trace" &
pid=$!
# The reader opens the trace and leaves at once.
exec 5<"$work/trace"
exec 5<&-
sleep 1
kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "arrêté sans lecteur de la trace : code $?"; }
kill -TERM "$pid"
for _ in $(seq 400); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM sans lecteur de la trace : toujours en marche"
wait "$pid"
status=$?
pid=
[[ $status -eq 143 ]] || fail "SIGTERM sans lecteur de la trace : code $status au lieu de 143"
echo "tube fermé sans dommage"
