#!/usr/bin/env bash
# The program's command line, one row per case: the arguments, the exit
# status, the stream and a pattern it must hold. Every run has a deadline: an
# option that silently stopped working (--autotest opening a window instead)
# fails here instead of hanging.
set -uo pipefail
panel=$1
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
failures=0
# The shared simulated card of this test alone.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# check STATUS STREAM PATTERN ARGUMENTS...
check() {
  local want=$1 stream=$2 pattern=$3
  shift 3
  local out err status
  err=$(mktemp)
  out=$(timeout 20 "$panel" "$@" 2>"$err"); status=$?
  local text=$out
  [[ $stream == err ]] && text=$(cat "$err")
  rm -f "$err"
  if [[ $status -ne $want ]]; then
    echo "ÉCHEC : $* : code $status au lieu de $want" >&2; failures=$((failures + 1))
  elif ! [[ $text =~ $pattern ]]; then
    echo "ÉCHEC : $* : « $pattern » absent de : $text" >&2; failures=$((failures + 1))
  fi
}

check 0 out "--simulation[^$'\n']*carte simulée.*--fault <panne>.*--trace.*--autotest" --help
check 0 out "^vantrel-panel [0-9]+\.[0-9]+\.[0-9]+" --version
check 0 out "Sorties remises à 0\." --simulation --autotest
# A shared simulated card that is not the user's own is refused, untouched.
chmod 0644 "$XDG_RUNTIME_DIR/vantrel-carte-simulee"
check 1 err "^vantrel-panel : Carte simulée refusée : $XDG_RUNTIME_DIR/vantrel-carte-simulee a le mode 0644 au lieu de 0600$" --simulation
chmod 0600 "$XDG_RUNTIME_DIR/vantrel-carte-simulee"
check 2 err "vantrel-panel : L'option --fault ne vaut qu'avec --simulation\." --fault=refused
check 2 err "Option inconnue : « simul »" --simul
check 2 err "Panne inconnue : « fire » \(no-card ou refused\)" --simulation --fault=fire
check 2 err "Argument inattendu : carte" carte
check 2 err "vantrel-panel --help donne les options\." --simulation --fault

[[ $failures -eq 0 ]] || exit 1
echo "ligne de commande conforme"
