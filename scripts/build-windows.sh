#!/usr/bin/env bash
# Cross-builds the Windows programs with Debian's mingw-w64; see usage below.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'TEXT'
Usage: bash scripts/build-windows.sh [CMAKE-OPTION...]

Cross-builds the project for 64-bit Windows with Debian's mingw-w64 and
leaves in dist/windows/:
  qlm6610.exe        the command-line tool
  qlm6610-panel.exe  the control panel (Windows' own windows and controls)
  qlm6610-setup.exe  the installer of both (NSIS; /S installs silently)
The programs are static and need no DLL but Windows' own. Installs the
cross compiler, wine and NSIS first when they are missing
(scripts/deps.sh --windows).
Further arguments go to CMake's configure step (-DNAME=VALUE).

Environment: QLM_JOBS=N limits the parallel jobs (default: every core);
QLM_WINDOWS_BUILD names the build folder (default: build-windows/).
TEXT
}
for arg in "$@"; do
  case "$arg" in
    -h | --help) usage; exit 0 ;;
  esac
done

bash scripts/deps.sh --windows
build=${QLM_WINDOWS_BUILD:-build-windows}
jobs=${QLM_JOBS:-$(nproc)}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQLM_BUILD_BENCH=OFF "${launcher[@]}" "$@"
cmake --build "$build" -j "$jobs" --target windows-dist
mkdir -p dist/windows
# The build says what it hands out (packaging/windows/CMakeLists.txt).
while IFS= read -r file; do
  cp "$file" dist/windows/
  echo "dist/windows/${file##*/}"
done <"$build/dist-windows.txt"
