#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR, so nothing outside it is
# touched) and checks the desktop entry, the icon and the AppStream metainfo
# there. Skipped (77) when neither validator is installed.
# Arguments: the build folder, the install prefix, the bin and data dirs.
set -uo pipefail
build=$1 prefix=$2 bindir=$3 datadir=$4
id=org.qlm6610.panel
have_desktop_validator=$(command -v desktop-file-validate || true)
have_appstream=$(command -v appstreamcli || true)
if [[ -z "$have_desktop_validator" && -z "$have_appstream" ]]; then
  echo "neither desktop-file-validate nor appstreamcli is installed: skipped"
  exit 77
fi
source "$(dirname "$0")/staged_install.sh"
stage="$work/stage"
DESTDIR="$stage" staged_install "$build"
root="$stage$prefix"
desktop="$root/$datadir/applications/$id.desktop"
icon="$root/$datadir/icons/hicolor/scalable/apps/$id.svg"
metainfo="$root/$datadir/metainfo/$id.metainfo.xml"
for file in "$desktop" "$icon" "$metainfo" "$root/$bindir/qlm6610-panel"; do
  [[ -f "$file" ]] || fail "not installed: ${file#"$stage"}"
done

# The entry starts the installed program by its name, with the icon installed beside it.
grep -qx "Exec=qlm6610-panel" "$desktop" || fail "the entry's Exec is not the installed program"
grep -qx "Icon=$id" "$desktop" || fail "the entry's Icon is not $id"
grep -q "<svg" "$icon" || fail "the icon is not an SVG picture"

if [[ -n "$have_desktop_validator" ]]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate not installed: that check is left out"
fi
if [[ -n "$have_appstream" ]]; then
  appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
  # The installed tree as a software centre reads it: the launchable entry and its icon.
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
else
  echo "appstreamcli not installed: that check is left out"
fi
finish "desktop files: every check passed"
