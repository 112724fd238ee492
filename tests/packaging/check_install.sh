#!/usr/bin/env bash
# Installs into a temporary DESTDIR and builds the .deb, then checks what
# they hold. Arguments: the build directory and the source directory.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ÉCHEC : $*" >&2; exit 1; }

# Install from source into a DESTDIR.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr/local >/dev/null
(cd "$work/root" && find . -type f | sort) > "$work/files"
cat > "$work/expected" <<'LIST'
./usr/local/bin/vantrel-panel
./usr/local/share/applications/vantrel-panel.desktop
./usr/local/share/icons/hicolor/32x32/apps/vantrel-panel.png
./usr/local/share/man/fr/man1/vantrel-panel.1
LIST
diff -u "$work/expected" "$work/files" || fail "fichiers installés inattendus"

# The desktop entry and the manual page.
desktop-file-validate "$source/packaging/vantrel-panel.desktop" || fail "entrée de bureau invalide"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$source/packaging/vantrel-panel.1" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "avertissements de man : $warnings"

# The Debian package.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/vantrel-panel_*_amd64.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort > "$work/deb-files"
cat > "$work/deb-expected" <<'LIST'
./usr/bin/vantrel-panel
./usr/share/applications/vantrel-panel.desktop
./usr/share/icons/hicolor/32x32/apps/vantrel-panel.png
./usr/share/man/fr/man1/vantrel-panel.1
LIST
diff -u "$work/deb-expected" "$work/deb-files" || fail "contenu du paquet inattendu"
[[ $(dpkg-deb -f "$deb" Package) == vantrel-panel ]] || fail "nom du paquet"
[[ $(dpkg-deb -f "$deb" Architecture) == amd64 ]] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libcap2 libcap2-bin; do
  grep -q "\b$dep\b" <<<"$depends" || fail "dépendance $dep absente : $depends"
done
dpkg-deb -e "$deb" "$work/control"
grep -q 'setcap cap_sys_rawio+p /usr/bin/vantrel-panel' "$work/control/postinst" || fail "postinst sans setcap"
[[ -x "$work/control/postinst" ]] || fail "postinst non exécutable"
echo "installation et paquet conformes"
