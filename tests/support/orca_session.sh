#!/usr/bin/env bash
# Runs a command where the screen reader Orca can run beside the programs it
# starts: an Xvfb of its own with a window manager (openbox), a private D-Bus
# session with its accessibility bus, a scratch HOME whose sound goes to a
# null device, and French as Orca's language. The command starts and stops
# Orca itself (orca_check.py). Where a tool is missing, Orca cannot run: the
# check is skipped (status 77), saying why; scripts/setup-debian installs
# them all.
set -uo pipefail
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
skip() { echo "IGNORÉ : $*" >&2; exit 77; }
launcher=/usr/libexec/at-spi-bus-launcher
for tool in orca speech-dispatcher espeak-ng openbox Xvfb dbus-run-session xdotool "$launcher" \
            /usr/libexec/at-spi2-registryd; do
  command -v "$tool" >/dev/null || skip "$tool manque (scripts/setup-debian installe orca, speech-dispatcher, espeak-ng, openbox)"
done
[[ -e /usr/lib/speech-dispatcher-modules/sd_espeak-ng ]] ||
  skip "le module espeak-ng de speech-dispatcher manque (speech-dispatcher-espeak-ng)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi manque (python3-pyatspi)"
locale -a | grep -qx 'fr_FR.utf8' || skip "la locale fr_FR.UTF-8 manque (scripts/setup-debian la crée)"

# Orca runs once per user: a check waits for the one before it to end.
exec {orca_lock}>>"${TMPDIR:-/tmp}/vantrel-orca.lock" || fail "verrou d'Orca"
flock -w 900 "$orca_lock" || fail "Orca : verrou occupé"
pgrep -u "$(id -u)" -x orca >/dev/null && skip "un autre Orca de cet utilisateur tourne déjà"

work=$(mktemp -d)
xvfb_pid= wm_pid=
# Orca starts speech-dispatcher, which outlives it: ended by the pid it
# wrote in this run's runtime folder.
stop_speech() {
  local pid=
  read -r pid 2>/dev/null <"$work/speech-dispatcher/pid/speech-dispatcher.pid" || return 0
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null
}
cleanup() {
  stop_speech
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=own_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/own_xvfb.sh"
start_own_xvfb 1280x1024x24
export DISPLAY=$display HOME=$work XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/.config
mkdir -p "$XDG_CONFIG_HOME"
chmod 700 "$work"
# Speech goes through speech-dispatcher and espeak-ng to ALSA's null device.
printf 'pcm.!default { type null }\n' >"$work/.asoundrc"
# speech-dispatcher plays the sound itself, through ALSA; its default,
# PulseAudio, is not there, and it would then stop answering.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<'CONF'
AudioOutputMethod "alsa"
AudioALSADevice "default"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "fr"
CONF
export LC_ALL=fr_FR.UTF-8 LANG=fr_FR.UTF-8 LANGUAGE=fr
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
openbox >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xdotool get_num_desktops >/dev/null 2>&1 && break
  sleep 0.05
done
dbus-run-session -- bash -c '
  "$0" --launch-immediately & launcher=$!
  "$@"; status=$?
  kill "$launcher" 2>/dev/null; wait "$launcher" 2>/dev/null
  exit $status' "$launcher" "$@" 2> >(grep -v "fd limit\|Activating service\|Successfully activated\|SpiRegistry daemon\|brlapi" >&2)
