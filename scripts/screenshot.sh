#!/usr/bin/env bash
# Builds the grab tools and photographs the panel on the simulated module under
# a virtual X server: docs/panel.png as opened, docs/panel-after-read.png after
# picking "Power Management" and one read, docs/telemetry.png the telemetry
# window after nine minutes of simulated time. Argument: the build dir (build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qlm6610-panel-grab qlm6610-telemetry-grab
mkdir -p docs
# A simulated module of the pictures' own, just powered, not the login's.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# Pixel-sized fonts, one scale: the picture shows the panel at its true 781 x 671.
QT_SCALE_FACTOR=1 QT_AUTO_SCREEN_SCALE_FACTOR=0 \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$build/tools/qlm6610-panel-grab" docs
QT_SCALE_FACTOR=1 QT_AUTO_SCREEN_SCALE_FACTOR=0 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  "$build/tools/qlm6610-telemetry-grab" docs
