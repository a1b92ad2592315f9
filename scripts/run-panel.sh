#!/usr/bin/env bash
# Installs what is missing, builds, and opens the panel. Arguments go to the
# panel; with none it runs on the built-in simulated module.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target qlm6610-panel
if [[ $# -eq 0 ]]; then set -- --simulate; fi
exec ./build/app/qlm6610-panel "$@"
