#!/usr/bin/env bash
# vantrel-acq as a program, on the simulated card only: what each command
# prints and its exit status, no port access on a wrong command line, a log
# ended by a signal (every line whole, status 0) or by a full disk (status 1,
# the lines written before kept whole).
set -uo pipefail
acq=$1
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export LC_ALL=C.UTF-8
support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d)
# The shared simulated card of this test alone.
export XDG_RUNTIME_DIR=$work
trap 'rm -rf "$work"' EXIT
skipped=()
line_regex=$'^[0-9]+\\.[0-9]{6},EA[0-7],(10|5|2\\.5|1\\.25|1),[0-9]+,-?[0-9.E-]+\r$'

# Every line a whole CSV line ending in CRLF, the header first. Prints the
# number of sample lines.
check_csv() {
  local file=$1
  [[ -s $file ]] || fail "$file vide"
  [[ $(head -n 1 "$file") == $'time_s,input,range_v,n,volts\r' ]] || fail "$file : en-tête"
  [[ $(tail -c 2 "$file" | od -An -c | tr -d ' ') == '\r\n' ]] || fail "$file : dernière ligne coupée"
  local bad
  bad=$(tail -n +2 "$file" | grep -c -v -E "$line_regex")
  [[ $bad -eq 0 ]] || fail "$file : $bad lignes incomplètes"
  echo $(($(wc -l <"$file") - 1))
}

# Status, standard output and standard error of each command line.
while IFS='|' read -r status args out err; do
  [[ -z $status || $status == \#* ]] && continue
  # shellcheck disable=SC2086
  "$acq" $args >"$work/out" 2>"$work/err"
  got=$?
  [[ $got -eq $status ]] || fail "$args : code $got au lieu de $status ($(cat "$work/err"))"
  [[ -z $out ]] || grep -q -E -- "$out" "$work/out" || fail "$args : sortie $(cat "$work/out")"
  [[ -z $err ]] || grep -q -E -- "$err" "$work/err" || fail "$args : erreur $(cat "$work/err")"
  if [[ $status -eq 2 ]]; then
    # Refused before the card: not a single access traced.
    grep -q -E '^[RW](8|16) ' "$work/err" && fail "$args : accès aux ports malgré le refus"
    grep -q -- "--help donne l'utilisation" "$work/err" || fail "$args : pas de renvoi à --help"
  fi
done <<'TABLE'
# status | arguments | standard output | standard error
0|--simulation send SA1 0x800|^SA1  code=0x800 \(2048\)  X=0 V$|
0|--simulation send SA2 -10V|^SA2  code=0x000 \(0\)  X=-10 V$|
0|--simulation --trace send SA1 2.5V|^SA1  code=0xA00 \(2560\)  X=2.5 V$|^W16 0x250 0x0a00$
0|--simulation reset|^Sorties remises à 0\.$|
0|--simulation read EA2|^EA2  N=3072  X=5 V$|
0|--simulation read EA4 --range 5 --coeff 0.5,1 --count 2|^EA4  N=1024  X=513 V$|
0|--simulation read EA2 --csv|^0\.000000,EA2,10,3072,5.$|
0|--simulation autotest|^Résultat : toutes les mesures|
0|--help|^Utilisation : vantrel-acq|
0|--version|^vantrel-acq [0-9]|
1|--simulation --fault=no-card read EA2||^vantrel-acq : Aucune carte ne répond au port 0x250 : vérifier qu'elle est bien enfoncée dans son connecteur et que son adresse est réglée sur 0x250$
1|--simulation --fault=no-card send SA1 0x001||^vantrel-acq : Aucune carte ne répond au port 0x250 : vérifier
1|--simulation --fault=no-card reset||^vantrel-acq : Aucune carte ne répond au port 0x250 : vérifier
1|--simulation --fault=refused send SA1 0x001||^vantrel-acq : Instruction privilégiée$
1|--simulation --fault=refused autotest|Accès aux ports de la carte refusé|
1|--simulation log EA2 --interval 1ms --count 1 --output /nonexistent/f.csv||^vantrel-acq : Écriture impossible dans /nonexistent/f\.csv : 
2|--simulation --trace send SA1 0x1000||valeur : « 0x1000 » hors de 0x000 à 0xFFF
2|--simulation --trace send SA1 5||valeur : « 5 » sans unité : écrire 5V pour des volts, ou 0x005 pour le code 5
2|--simulation --trace read EA2 --interval 1ms||--interval sans --count
2|--simulation --trace log EA5,EA5 --interval 1ms --count 1||« EA5,EA5 » donne EA5 deux fois
2|--simulation --trace capture EA0 --count 10 --interval 1ms||capture : --trigger manquant
2|--simulation --trace capture EA0 --trigger EA0:up:1V --count 10 --interval 1ms||front « up » inconnu \(rising ou falling\)
2|--simulation --trace capture EA0 --trigger EA0:rising:1V --count 10 --interval 1ms --pretrigger 95||--pretrigger : « 95 » doit être de 0 à 90
2|--simulation --trace capture EA0 --trigger EA0:rising:3V --count 10 --interval 1ms --range 2.5||le niveau 3V est hors du calibre ±2\.5 V
2|--simulation --trace send SA1 10V||valeur : « 10V » hors de -10V à 9\.995V
2|--simulation --trace read EA8||entrée : « EA8 » n'est pas une entrée
2|--simulation --trace read EA2 --range 3||--range : « 3 »
2|--simulation --trace log EA2 --interval 10 --count 5||--interval : « 10 » sans unité
2|--simulation --trace log EA2 --count 5||--interval manquant
2|--simulation --trace lire EA2||commande inconnue : « lire »
2|--trace read EA2 --bogus||option inconnue : --bogus
2|--fault=refused reset||--fault ne vaut qu'avec --simulation
2|||commande manquante
TABLE

# The real card without the privilege (root gives CAP_SYS_RAWIO up first,
# so that no port can be opened): status 1, the refusal said at start-up and
# the access refused.
# shellcheck source=../support/without_rawio.sh
source "$support/without_rawio.sh"
without_rawio "$acq" read EA2 >"$work/out" 2>"$work/err"
status=$?
[[ $status -eq 1 ]] || fail "carte réelle sans privilège : code $status ($(cat "$work/err"))"
grep -q -E '^vantrel-acq : .*(CAP_SYS_RAWIO absent|noyau|ioperm)' "$work/err" || fail "carte réelle : pas de refus au démarrage : $(cat "$work/err")"
grep -q '^vantrel-acq : Instruction privilégiée$' "$work/err" || fail "carte réelle : $(cat "$work/err")"

# One simulated card for every run: what one run sends, the next reads on
# the loopback, until a reset; a run with a fault sees its fault alone.
"$acq" --simulation send SA1 2.5V >/dev/null || fail "envoi partagé"
[[ $("$acq" --simulation read EA0) == "EA0  N=2560  X=2.5 V" ]] || fail "SA1 non vue par la lecture suivante"
"$acq" --simulation --fault=no-card send SA1 0x000 >/dev/null 2>&1 && fail "envoi sans carte réussi"
[[ $("$acq" --simulation read EA0) == "EA0  N=2560  X=2.5 V" ]] || fail "la panne d'un lancement a touché la carte"
# No card: a send reads the status once, finds the empty bus, writes nothing;
# a log says it once and ends.
"$acq" --simulation --fault=no-card --trace send SA2 1V >/dev/null 2>"$work/err"
[[ $(grep -E '^[RW](8|16) ' "$work/err") == "R8 0x255 0xff" ]] || fail "envoi sans carte : $(cat "$work/err")"
"$acq" --simulation --fault=no-card log EA2,EA3 --interval 1ms --count 5 >/dev/null 2>"$work/err"
[[ $(grep -c "Aucune carte ne répond" "$work/err") -eq 1 ]] || fail "log sans carte : $(cat "$work/err")"
"$acq" --simulation reset >/dev/null || fail "remise à 0 partagée"
[[ $("$acq" --simulation read EA0) == "EA0  N=2048  X=0 V" ]] || fail "remise à 0 non vue"
# A card file that is not the user's own is refused, before any access.
chmod 0644 "$XDG_RUNTIME_DIR/vantrel-carte-simulee"
"$acq" --simulation --trace send SA1 0x001 >"$work/out" 2>"$work/err"; got=$?
chmod 0600 "$XDG_RUNTIME_DIR/vantrel-carte-simulee"
[[ $got -eq 1 ]] || fail "carte d'autrui : code $got"
grep -q "^vantrel-acq : Carte simulée refusée : $XDG_RUNTIME_DIR/vantrel-carte-simulee a le mode 0644 au lieu de 0600$" \
  "$work/err" || fail "carte d'autrui : $(cat "$work/err")"
grep -q -E '^[RW](8|16) ' "$work/err" && fail "carte d'autrui : accès aux ports"

# A log on the simulated card to a file.
"$acq" --simulation log EA2,EA3 --interval 1ms --count 20 --output "$work/log.csv" 2>"$work/err" \
  || fail "log : $(cat "$work/err")"
[[ $(check_csv "$work/log.csv") -eq 40 ]] || fail "log : 40 lignes attendues"
grep -q '^[0-9.]*,EA2,10,3072,5.$' "$work/log.csv" || fail "log : EA2"
grep -q '^[0-9.]*,EA3,10,2048,0.$' "$work/log.csv" || fail "log : EA3"
grep -q '^Fin : 40 mesures en ' "$work/err" || fail "log : résumé $(cat "$work/err")"

# Each stop signal ends a long log between two samples: status 0, every
# sample taken in the file, every line whole, the summary printed.
for signal in INT TERM HUP; do
  file="$work/stop-$signal.csv"
  # Job control on: the background job is not made to ignore SIGINT.
  set -m
  "$acq" --simulation log EA7 --interval 200us --duration 1min --output "$file" 2>"$work/err" &
  pid=$!
  set +m
  # Until samples reached the file (written out once a second), 10 s at most.
  for _ in $(seq 200); do [[ -e $file && $(wc -l <"$file") -ge 2 ]] && break; sleep 0.05; done
  kill -s "$signal" "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "SIG$signal : toujours en marche"; }
  wait "$pid"
  status=$?
  [[ $status -eq 0 ]] || fail "SIG$signal : code $status ($(cat "$work/err"))"
  lines=$(check_csv "$file") || exit 1
  grep -q "^Arrêt demandé : $lines mesures en " "$work/err" \
    || fail "SIG$signal : $lines lignes, résumé $(cat "$work/err")"
done

# Output that cannot be written (a full device), for every command: status
# 1 and a French message; a line that never reached its reader is no
# success. A log also ends with its summary.
while IFS='|' read -r args message; do
  [[ -z $args || $args == \#* ]] && continue
  # shellcheck disable=SC2086
  "$acq" $args >/dev/full 2>"$work/err"
  status=$?
  [[ $status -eq 1 ]] || fail "$args > /dev/full : code $status"
  grep -q "^vantrel-acq : $message" "$work/err" || fail "$args > /dev/full : $(cat "$work/err")"
  [[ $args != *" log "* ]] || grep -q '^Échec : ' "$work/err" || fail "$args > /dev/full : pas de résumé"
done <<'TABLE'
# arguments | message
--simulation log EA2 --interval 0 --count 4000 --output /dev/full|Écriture impossible dans /dev/full : 
--simulation log EA2 --interval 0 --count 4000|Écriture impossible dans la sortie standard : 
--simulation read EA2 --count 3|Écriture impossible dans la sortie standard : 
--simulation read EA2 --csv|Écriture impossible dans la sortie standard : 
--simulation send SA1 0x800|Écriture impossible dans la sortie standard : 
--simulation reset|Écriture impossible dans la sortie standard : 
--help|Écriture impossible dans la sortie standard : 
--version|Écriture impossible dans la sortie standard : 
TABLE

# A disk that fills part-way (a file size limit of 8 KiB): the lines that
# reached the file stay whole.
(ulimit -f 8; exec "$acq" --simulation log EA2 --interval 0 --count 4000 --output "$work/full.csv") 2>"$work/err"
status=$?
[[ $status -eq 1 ]] || fail "disque plein en cours : code $status ($(cat "$work/err"))"
grep -q "^vantrel-acq : Écriture impossible dans $work/full.csv : " "$work/err" || fail "disque plein : $(cat "$work/err")"
lines=$(check_csv "$work/full.csv") || exit 1
[[ $lines -gt 100 && $lines -lt 4000 && $(stat -c %s "$work/full.csv") -le 8192 ]] || fail "disque plein : $lines lignes"
# A reader that leaves (| head): a failed write like any other, status 1,
# the summary printed; never a death by SIGPIPE.
for command in "log EA0 --interval 1ms --duration 1min" "read EA2 --count 100000 --interval 1ms"; do
  "$acq" --simulation $command 2>"$work/err" | head -n 1 >/dev/null
  status=${PIPESTATUS[0]}
  [[ $status -eq 1 ]] || fail "$command | head : code $status ($(cat "$work/err"))"
  grep -q 'Écriture impossible dans la sortie standard : ' "$work/err" || fail "$command | head : $(cat "$work/err")"
  [[ $command != log* ]] || grep -q '^Échec : ' "$work/err" || fail "$command | head : pas de résumé"
done

# --wide: one row per tick, one column per input, in the order given.
"$acq" --simulation log EA2,EA0 --interval 10ms --count 3 --wide --output "$work/wide.csv" 2>"$work/err" ||
  fail "log --wide : $(cat "$work/err")"
[[ $(head -n 1 "$work/wide.csv") == $'time_s,EA2,EA0\r' ]] || fail "log --wide : en-tête $(head -n 1 "$work/wide.csv")"
[[ $(grep -cE $'^[0-9]+\\.[0-9]{6},-?[0-9.E-]+,-?[0-9.E-]+\r$' "$work/wide.csv") -eq 3 &&
   $(wc -l <"$work/wide.csv") -eq 4 ]] || fail "log --wide : $(cat "$work/wide.csv")"

# On a terminal (a pty of script(1)), the status line is drawn while the
# data go to a file, and never while they go to a pipe, whose reader may
# write to the same terminal (| head): it would run into the data.
status_regex='mesures/s  [0-9]+ en retard'
if command -v script >/dev/null; then
  script -qec "\"$acq\" --simulation log EA0 --interval 10ms --duration 500ms --output \"$work/tty.csv\"" \
    /dev/null >"$work/tty-file.out" </dev/null
  grep -Eq "$status_regex" "$work/tty-file.out" || fail "pas de ligne d'état vers un fichier : $(cat "$work/tty-file.out")"
  script -qec "\"$acq\" --simulation log EA0 --interval 10ms --duration 500ms | head -n 3" \
    /dev/null >"$work/tty-pipe.out" </dev/null
  ! grep -Eq "$status_regex" "$work/tty-pipe.out" || fail "ligne d'état parmi les données : $(cat "$work/tty-pipe.out")"
  grep -q $'^time_s,input,range_v,n,volts\r' "$work/tty-pipe.out" || fail "| head sur un terminal : $(cat "$work/tty-pipe.out")"
else
  skipped+=("ligne d'état sur un terminal (script absent)")
fi

# A stop while the reader takes nothing (a full pipe, as | less when less
# does not read): the program ends at once with status 0, and the pipe holds
# only whole lines.
for command in "read EA2 --count 1000000 --interval 0 --csv" "log EA2 --interval 0 --duration 1min"; do
  rm -f "$work/fifo" && mkfifo "$work/fifo"
  set -m
  "$acq" --simulation $command >"$work/fifo" 2>"$work/err" &
  pid=$!
  set +m
  exec 5<"$work/fifo"
  # Until the pipe is full and the program waits on it.
  /usr/bin/python3 "$support/pipe_full.py" "$work/fifo" "$pid" || fail "$command : le pipe ne s'est jamais rempli"
  kill -INT "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  stuck=false
  kill -0 "$pid" 2>/dev/null && { stuck=true; kill -KILL "$pid"; }
  cat <&5 >"$work/taken.csv"
  exec 5<&-
  wait "$pid"
  status=$?
  $stuck && fail "$command, pipe plein : toujours en marche après SIGINT"
  [[ $status -eq 0 ]] || fail "$command, pipe plein : code $status ($(cat "$work/err"))"
  check_csv "$work/taken.csv" >/dev/null || exit 1
done

# Started with SIGHUP ignored (nohup), a hang-up leaves the log running.
nohup "$acq" --simulation log EA3 --interval 1ms --duration 20s --output "$work/nohup.csv" \
  >/dev/null 2>"$work/err" &
pid=$!
for _ in $(seq 200); do [[ -e $work/nohup.csv ]] && break; sleep 0.05; done
size=$(stat -c %s "$work/nohup.csv")
kill -HUP "$pid"
# Still logging after the hang-up: the file grows again (10 s at most).
for _ in $(seq 200); do [[ $(stat -c %s "$work/nohup.csv") -gt $size ]] && break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null || fail "nohup : arrêté par SIGHUP"
[[ $(stat -c %s "$work/nohup.csv") -gt $size ]] || fail "nohup : plus rien d'écrit après SIGHUP"
kill -TERM "$pid"
wait "$pid" || fail "nohup : code $? après SIGTERM"

# A file the log made stays after a power loss: its folder is synced once
# the file is. Seen through strace where tracing is allowed.
if strace -f -o /dev/null true 2>/dev/null; then
  # LeakSanitizer cannot run under ptrace: the leak check is left to the
  # other runs of a sanitized build.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -y -e trace=fsync,fdatasync -o "$work/syncs" \
    "$acq" --simulation log EA2 --interval 1ms --count 5 --output "$work/new.csv" 2>"$work/err" \
    || fail "log suivi : $(cat "$work/err")"
  grep -q "^[0-9]* *fdatasync([0-9]*<$work/new.csv>)" "$work/syncs" || fail "fichier non synchronisé : $(cat "$work/syncs")"
  grep -q "^[0-9]* *fsync([0-9]*<$work>)" "$work/syncs" || fail "dossier non synchronisé : $(cat "$work/syncs")"
  # A run that ends in a card failure keeps its file too.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -y -e trace=fsync,fdatasync -o "$work/syncs" \
    "$acq" --simulation --fault=no-card log EA2 --interval 1ms --count 5 --output "$work/failed.csv" 2>"$work/err" \
    && fail "log sans carte : réussi"
  grep -q "^[0-9]* *fsync([0-9]*<$work>)" "$work/syncs" || fail "dossier non synchronisé après un échec : $(cat "$work/syncs")"
else
  skipped+=("synchronisation du dossier (strace refusé)")
fi

# System messages in the user's language, accents included; the numbers
# keep their full stop.
if locale -a | grep -qix 'fr_FR.utf-\?8'; then
  LC_ALL=fr_FR.UTF-8 "$acq" --simulation log EA2 --interval 0 --count 4000 --output /dev/full 2>"$work/err"
  grep -q '^vantrel-acq : Écriture impossible dans /dev/full : Aucun espace disponible sur le périphérique$' "$work/err" \
    || fail "message en français : $(cat "$work/err")"
  grep -q '^Échec : [0-9]* mesures\? en [0-9]*\.[0-9]\{3\} s ([0-9-]* mesures/s)' "$work/err" || fail "nombres en français : $(cat "$work/err")"
else
  skipped+=("messages en français (locale fr_FR.UTF-8 absente)")
fi

# A part that could not run makes the whole check a skip (77), never a pass.
if [[ ${#skipped[@]} -gt 0 ]]; then
  for what in "${skipped[@]}"; do echo "IGNORÉ : $what"; done
  exit 77
fi
echo "vantrel-acq conforme"
