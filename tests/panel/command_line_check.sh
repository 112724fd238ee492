#!/usr/bin/env bash
# A windowed program's command line (vantrel-panel or vantrel-scope), one
# row per case: the arguments, the exit status, the stream and a pattern it
# must hold (or, with !, must not). Every run has a deadline: an option that
# silently stopped working (--autotest opening a window instead) fails here
# instead of hanging.
set -uo pipefail
panel=$1
name=$(basename "$panel")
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
  elif [[ $pattern == !* ]]; then
    if [[ $text =~ ${pattern#!} ]]; then
      echo "ÉCHEC : $* : « ${pattern#!} » présent dans : $text" >&2; failures=$((failures + 1))
    fi
  elif ! [[ $text =~ $pattern ]]; then
    echo "ÉCHEC : $* : « $pattern » absent de : $text" >&2; failures=$((failures + 1))
  fi
}

# What every windowed program shares: the help in French, the version, the
# refusal of --fault alone, and status 1 when the help cannot be written.
nl=$'\n'
check 0 out "^Utilisation : [^$nl]*$name \[options\]$nl.*${nl}Options :$nl" --help
check 0 out "!Usage|Options:|Arguments:" --help
check 0 out "--simulation[^$nl]*carte simulée.*--fault <panne>.*--trace" --help
check 0 out "^$name [0-9]+\.[0-9]+\.[0-9]+" --version
check 2 err "^$name : L'option --fault ne vaut qu'avec --simulation\.$nl$name --help donne (les options|l'utilisation)\." --fault=refused
for option in --help --version; do
  timeout 20 "$panel" $option >/dev/full 2>/dev/null; status=$?
  if [[ $status -ne 1 ]]; then
    echo "ÉCHEC : $option > /dev/full : code $status au lieu de 1" >&2; failures=$((failures + 1))
  fi
done

case $name in
  vantrel-panel)
    check 0 out "--autotest" --help
    check 0 out "Sorties remises à 0\." --simulation --autotest
    # A shared simulated card that is not the user's own is refused, untouched.
    chmod 0644 "$XDG_RUNTIME_DIR/vantrel-carte-simulee"
    check 1 err "^vantrel-panel : Carte simulée refusée : $XDG_RUNTIME_DIR/vantrel-carte-simulee a le mode 0644 au lieu de 0600$" --simulation
    chmod 0600 "$XDG_RUNTIME_DIR/vantrel-carte-simulee"
    check 2 err "Option inconnue : « simul »" --simul
    check 2 err "Panne inconnue : « fire » \(no-card ou refused\)" --simulation --fault=fire
    check 2 err "Argument inattendu : carte" carte
    check 2 err "vantrel-panel --help donne les options\." --simulation --fault
    ;;
  vantrel-scope)
    check 0 out "^Utilisation : .*Enregistreur" --help
    check 0 out "Utilisation" -platform offscreen --help
    ;;
esac

[[ $failures -eq 0 ]] || exit 1
echo "ligne de commande conforme"
