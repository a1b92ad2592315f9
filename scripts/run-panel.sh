#!/usr/bin/env bash
# Installs what is missing, builds, and opens the panel. Arguments go to the
# panel; it runs on the built-in simulated module unless they name hardware
# (--bus DEV, or --first-bridge for the first free USB-to-I2C bridge).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/default-backend.sh
# Without a display the panel could only die with Qt's platform-plugin
# message after the build: say so first, and how to get one.
asks_help=false
for arg in "$@"; do
  [[ "$arg" == "-h" || "$arg" == "--help" || "$arg" == "--version" ]] && asks_help=true
done
if ! $asks_help && [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  xvfb_hint=""
  command -v xvfb-run >/dev/null 2>&1 ||
    xvfb_hint=" (xvfb-run is in Debian's package xvfb: install it first, as root: apt-get install xvfb)"
  echo "run-panel.sh: there is no display to open the panel on (DISPLAY is not set):" \
       "run it in a desktop session, over 'ssh -X', or as 'xvfb-run bash scripts/run-panel.sh'$xvfb_hint" >&2
  exit 1
fi
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target qlm6610-panel
panel_args_with_default_backend ./build/app/qlm6610-panel "$@"
for arg in "$@"; do
  if [[ "$arg" == "-h" || "$arg" == "--help" ]]; then
    echo "bash scripts/run-panel.sh [OPTION...]: installs what is missing, builds, and starts"
    echo "the panel with these options, on the simulated module (--simulate) unless --bus or"
    echo "--first-bridge names hardware."
    echo
    break
  fi
done
exec ./build/app/qlm6610-panel "${panel_args[@]}"
