#!/usr/bin/env bash
# Runs a command where a screen reader would see the programs it starts: an
# Xvfb of its own, a private D-Bus session with its accessibility bus
# (at-spi-bus-launcher, which starts at-spi2-registryd when asked), a private
# HOME and XDG_RUNTIME_DIR, and Qt's accessibility on without a reader
# running. Needs Debian's at-spi2-core, dbus-x11 and python3-pyatspi
# (scripts/setup-debian installs them).
set -uo pipefail
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb dbus-run-session xdotool "$launcher" /usr/libexec/at-spi2-registryd; do
  command -v "$tool" >/dev/null || fail "$tool manque (scripts/setup-debian installe at-spi2-core et dbus-x11)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "pyatspi manque (python3-pyatspi, scripts/setup-debian)"

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=own_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/own_xvfb.sh"
start_own_xvfb 1280x1024x24
export DISPLAY=$display HOME=$work XDG_RUNTIME_DIR=$work
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8 LANG=C.UTF-8
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# The session's daemon complains that it may not raise its file limit: noise.
dbus-run-session -- bash -c '
  "$0" --launch-immediately & launcher=$!
  "$@"; status=$?
  kill "$launcher" 2>/dev/null; wait "$launcher" 2>/dev/null
  exit $status' "$launcher" "$@" 2> >(grep -v "fd limit\|Activating service\|Successfully activated\|SpiRegistry daemon" >&2)
