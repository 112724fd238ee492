#!/usr/bin/env bash
# Installs into a temporary DESTDIR and builds the .deb, then checks what
# they hold: every program with its manual pages in English and French, the
# desktop files of the windowed ones, the package's documents, and lintian's
# verdict. Arguments: the build directory and the source directory.
# Environment (set by CTest from the packaging rules), space-separated:
#   PACKAGED_PROGRAMS   every program of the package
#   DESKTOP_PROGRAMS    PROGRAM:APPSTREAM_ID of each windowed program
#   COMPLETED_PROGRAMS  the programs with a bash completion script
#   SYSTEMD_UNITS       the system services
#   PYTHON_MODULE       1 when the build has the vantrel Python module
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
read -ra programs <<<"${PACKAGED_PROGRAMS:?}"
read -ra desktop_programs <<<"${DESKTOP_PROGRAMS:-}"
read -ra completed_programs <<<"${COMPLETED_PROGRAMS:-}"
read -ra systemd_units <<<"${SYSTEMD_UNITS:-}"

# The files the package must hold, under PREFIX.
expected_files() {
  local prefix=$1 p id
  for p in "${programs[@]}"; do
    echo "$prefix/bin/$p"
    echo "$prefix/share/man/man1/$p.1.gz"
    echo "$prefix/share/man/fr/man1/$p.1.gz"
  done
  for p in "${desktop_programs[@]}"; do
    id=${p#*:}; p=${p%%:*}
    echo "$prefix/share/applications/$p.desktop"
    echo "$prefix/share/icons/hicolor/32x32/apps/$p.png"
    echo "$prefix/share/metainfo/$id.metainfo.xml"
  done
  for p in "${completed_programs[@]}"; do
    echo "$prefix/share/bash-completion/completions/$p"
  done
  for u in "${systemd_units[@]}"; do
    echo "$prefix/lib/systemd/system/$u"
  done
  echo "$prefix/lib/tmpfiles.d/vantrel-panel.conf"
  echo "./etc/security/limits.d/vantrel-realtime.conf"
  if [[ ${PYTHON_MODULE:-0} == 1 ]]; then
    echo "$prefix/lib/python3/dist-packages/vantrel.$(python3 -c 'import sysconfig; print(sysconfig.get_config_var("SOABI"))').so"
    echo "$prefix/lib/python3/dist-packages/vantrel.pyi"
  fi
  echo "$prefix/share/doc/vantrel-panel/examples/avahi/vantrel-scpi.service"
  echo "$prefix/share/doc/vantrel-panel/changelog.gz"
  echo "$prefix/share/doc/vantrel-panel/copyright"
}

# Install from source into a DESTDIR.
root=$work/root
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >/dev/null
(cd "$root" && find . -type f | sort) > "$work/files"
expected_files ./usr/local | sort > "$work/expected"
diff -u "$work/expected" "$work/files" || fail "fichiers installés inattendus"

# Each program names its licence; each page reads without a warning from man.
for p in "${programs[@]}"; do
  "$root/usr/local/bin/$p" --version | grep -q 'GPL-3.0-or-later' \
    || fail "$p --version ne nomme pas la licence"
  for page in "$root/usr/local/share/man/man1/$p.1.gz" "$root/usr/local/share/man/fr/man1/$p.1.gz"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || fail "avertissements de man pour $page : $warnings"
  done
done
for p in "${desktop_programs[@]}"; do
  id=${p#*:}; p=${p%%:*}
  desktop-file-validate "$root/usr/local/share/applications/$p.desktop" \
    || fail "entrée de bureau $p invalide"
  appstreamcli validate --no-net "$root/usr/local/share/metainfo/$id.metainfo.xml" >"$work/appstream" \
    || fail "métadonnées AppStream de $p invalides : $(cat "$work/appstream")"
done

# The Debian package.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/vantrel-panel_*_amd64.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort > "$work/deb-files"
expected_files ./usr | sort > "$work/deb-expected"
diff -u "$work/deb-expected" "$work/deb-files" || fail "contenu du paquet inattendu"
[[ $(dpkg-deb -f "$deb" Package) == vantrel-panel ]] || fail "nom du paquet"
[[ $(dpkg-deb -f "$deb" Architecture) == amd64 ]] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
python_deps=()
[[ ${PYTHON_MODULE:-0} == 1 ]] && python_deps=(python3 python3-numpy)
for dep in libqt6widgets6 libqt6charts6 libqt6gui6 libqt6core6 libcap2 libcap2-bin adduser "${python_deps[@]}"; do
  grep -q "\b$dep\b" <<<"$depends" || fail "dépendance $dep absente : $depends"
done
grep -q '\brpcbind\b' <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "rpcbind absent des recommandations"
dpkg-deb -e "$deb" "$work/control"
for p in "${programs[@]}"; do
  grep -q "setcap cap_sys_rawio+p /usr/bin/$p " "$work/control/postinst" || fail "postinst sans setcap pour $p"
done
[[ -x "$work/control/postinst" ]] || fail "postinst non exécutable"

grep -q "systemd-tmpfiles .*--create vantrel-panel.conf" "$work/control/postinst" || fail "postinst sans le fichier verrou"
grep -q "addgroup --system vantrel-realtime" "$work/control/postinst" || fail "postinst sans le groupe vantrel-realtime"
grep -qx "/etc/security/limits.d/vantrel-realtime.conf" "$work/control/conffiles" || fail "limites du temps réel hors des conffiles"
grep -q "^@vantrel-realtime *- *rtprio *11$" "$work/deb/etc/security/limits.d/vantrel-realtime.conf" 2>/dev/null \
  || grep -q "^@vantrel-realtime *- *rtprio *11$" "$root/etc/security/limits.d/vantrel-realtime.conf" \
  || fail "limites du temps réel : rtprio 11 pour le groupe"

# Debian's own checker: informational tags may stay, nothing worse, and no
# hardening tag at all.
LC_ALL=C.UTF-8 lintian --display-info --fail-on none "$deb" >"$work/lintian" 2>&1
if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian signale des erreurs ou des avertissements"; fi
# A build without the hardening flags (the sanitizers' own) is not checked
# for them.
if [[ "${HARDENED:-1}" == 1 ]] && grep -E '^[EWIP]: .*hardening' "$work/lintian"; then
  fail "lintian signale un défaut de durcissement"
fi

# man finds each page in the language of the session: its file, and the
# page's first heading in that language.
dpkg-deb -x "$deb" "$work/deb"
locale -a | grep -qx 'fr_FR.utf8' || fail "locale fr_FR.UTF-8 absente (scripts/setup-debian la crée)"
session_man() {
  env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$1" MANPATH="$work/deb/usr/share/man" \
    MANWIDTH=80 man "${@:2}"
}
for p in "${programs[@]}"; do
  for case in "C.UTF-8 man1 NAME" "fr_FR.UTF-8 fr/man1 NOM"; do
    read -r language folder heading <<<"$case"
    found=$(session_man "$language" -w "$p")
    [[ $found == "$work/deb/usr/share/man/$folder/$p.1.gz" ]] \
      || fail "LANG=$language man $p trouve « $found »"
    session_man "$language" "$p" | grep -qx "$heading" \
      || fail "LANG=$language man $p : pas de section $heading"
  done
done
# The Python module imports from the package, and reads the package's
# simulated card (one of this check's own).
if [[ ${PYTHON_MODULE:-0} == 1 ]]; then
  mkdir -m 700 "$work/run"
  got=$(XDG_RUNTIME_DIR="$work/run" PYTHONPATH="$work/deb/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import vantrel
print(vantrel.__file__)
with vantrel.Card(simulation=True) as card:
    print(card.read("EA2")[0, 0])') || fail "import vantrel depuis le paquet : échec"
  [[ $got == "$work/deb/usr/lib/python3/dist-packages/vantrel."*".so"$'\n'"5.0" ]] \
    || fail "import vantrel depuis le paquet : « $got »"
fi
echo "installation et paquet conformes"
