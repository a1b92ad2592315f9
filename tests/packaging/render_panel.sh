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
# On the X server, whatever platform the caller's tests run Qt on (run-tests.sh
# sets offscreen).
export XDG_RUNTIME_DIR=$runtime QT_SCALE_FACTOR=1 QT_AUTO_SCREEN_SCALE_FACTOR=0 QT_QPA_PLATFORM=xcb
# shellcheck disable=SC2016
xvfb-run -a -e "$runtime/xvfb.err" -s "-screen 0 1024x768x24 -dpi 96" sh -c '
  "$1" --simulate 2>"$4" & panel=$!
  # The window is there once the server knows it by its title and maps it: a
  # deadline of 2 minutes, for a fresh root that builds its font cache first
  # on a loaded machine; a panel that ends before says why.
  tries=0
  until xwininfo -name "$2" 2>/dev/null | grep -q "Map State: IsViewable"; do
    tries=$((tries + 1))
    if [ $tries -ge 1200 ] || ! kill -0 $panel 2>/dev/null; then
      echo "render_panel: no window \"$2\" after $((tries / 10)) s; the panel said:" >&2
      cat "$4" >&2
      kill $panel 2>/dev/null
      exit 1
    fi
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
' render "$panel" "$title" "$out" "$runtime/panel.err" || {
  echo "render_panel: the X server said:" >&2
  cat "$runtime/xvfb.err" >&2
  exit 1
}
