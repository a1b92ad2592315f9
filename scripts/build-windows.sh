#!/usr/bin/env bash
# Cross-builds the command-line tool for 64-bit Windows with Debian's
# mingw-w64 and leaves qlm6610.exe in dist/windows/. Installs the cross
# compiler and wine first when they are missing (scripts/deps.sh --windows).
# QLM_JOBS=N limits the parallel jobs; QLM_WINDOWS_BUILD names the build
# folder (default build-windows/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --windows
build=${QLM_WINDOWS_BUILD:-build-windows}
jobs=${QLM_JOBS:-$(nproc)}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQLM_BUILD_BENCH=OFF "${launcher[@]}" "$@"
cmake --build "$build" -j "$jobs" --target qlm6610
mkdir -p dist/windows
cp "$build/app/cli/qlm6610.exe" dist/windows/
echo "dist/windows/qlm6610.exe"
