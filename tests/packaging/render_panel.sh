#!/usr/bin/env bash
# Photographs a panel program's window as it opens on its simulated module, as
# an X window dump: under a virtual X server of its own at 96 dpi, with a
# simulated module of the picture's own. The packaging test compares the
# installed panel's picture with the build tree's, so that a font the package
# fails to bring shows as cut captions.
# Usage: render_panel.sh PANEL_PROGRAM OUT.xwd
# Needs xvfb-run, xwininfo and xwd (Debian's xvfb, x11-utils, x11-apps).
set -euo pipefail
panel=${1:?usage: render_panel.sh PANEL_PROGRAM OUT.xwd}
out=${2:?usage: render_panel.sh PANEL_PROGRAM OUT.xwd}
title="QLM6610 EVM 14-08-2006"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime QT_SCALE_FACTOR=1 QT_AUTO_SCREEN_SCALE_FACTOR=0
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" sh -c '
  "$1" --simulate & panel=$!
  # The window is there once the server knows it by its title; then give the
  # first paint a deadline of its own by waiting for the server to answer a
  # round trip after the map (xwininfo -stats).
  tries=0
  until xwininfo -name "$2" 2>/dev/null | grep -q "Map State: IsViewable"; do
    tries=$((tries + 1))
    [ $tries -lt 300 ] || { echo "render_panel: no window \"$2\" after 30 s" >&2; kill $panel; exit 1; }
    sleep 0.1
  done
  # Qt paints right after the map; a dump taken at once can catch a window not
  # yet painted, so take dumps until two in a row agree.
  previous=""
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    xwd -silent -name "$2" -out "$3.new"
    sum=$(cksum < "$3.new")
    [ "$sum" = "$previous" ] && break
    previous=$sum
    sleep 0.2
  done
  mv "$3.new" "$3"
  kill $panel
  wait $panel 2>/dev/null || true
' render "$panel" "$title" "$out"
