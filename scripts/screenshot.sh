#!/usr/bin/env bash
# Builds the grab tools and photographs the panel on the simulated module under
# a virtual X server: panel.png as opened, panel-after-read.png after picking
# "Power Management" and one read, telemetry.png the telemetry window after nine
# minutes of simulated time (and telemetry-explore.png, zoomed in with two cursors). Arguments: the build dir (build/) and the folder
# the pictures go to (BUILD/screenshots; give docs to renew the README's).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/screenshots}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qlm6610-panel-grab qlm6610-telemetry-grab
mkdir -p "$out"
# A simulated module of the pictures' own, just powered, not the login's.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# Pixel-sized fonts, one scale: the picture shows the panel at its true 781 x 671.
QT_SCALE_FACTOR=1 QT_AUTO_SCREEN_SCALE_FACTOR=0 \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$build/tools/qlm6610-panel-grab" "$out"
QT_SCALE_FACTOR=1 QT_AUTO_SCREEN_SCALE_FACTOR=0 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  "$build/tools/qlm6610-telemetry-grab" "$out"
echo "The pictures are in $out"
