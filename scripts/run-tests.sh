#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build with
# every test (the qemu VM tests included), the Windows cross-build with its
# tests under wine, the same tests but the VM tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short fuzzing run, then the Debian packages.
# QLM_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
jobs=${QLM_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

stage_start=$SECONDS
stage_done() {
  echo "== $1 passed in $(((SECONDS - stage_start) / 60)) min $(((SECONDS - stage_start) % 60)) s"
  stage_start=$SECONDS
}

echo "== plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
stage_done "plain build"

echo "== Windows build (mingw-w64) under wine: the Qt-free tests, the tool beside the Linux one, and on an emulated CP2112 in a VM"
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQLM_BUILD_BENCH=OFF \
  -DQLM_LINUX_TOOL="$PWD/build/app/cli/qlm6610" -DQLM_LINUX_PANEL="$PWD/build/app/qlm6610-panel" \
  -DQLM_HID_EMULATOR="$PWD/build/tests/hid_emulator/hid_bridge_emulator" >/dev/null
cmake --build build-windows -j"$jobs"
ctest --test-dir build-windows --output-on-failure -j"$jobs" --timeout 300
stage_done "Windows build"

echo "== sanitized build (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLM_SANITIZE=ON \
  -DQLM_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:print_stacktrace=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE vm --timeout 300
stage_done "sanitized build"

echo "== fuzzing the panel's event driver (clang, libFuzzer, 20000 inputs)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DQLM_SANITIZE=ON -DQLM_FUZZ=ON \
  -DQLM_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target panel_fuzzer
if ! build-fuzz/tests/reliability/panel_fuzzer -runs=20000 -seed=1 -max_len=512 \
    -artifact_prefix=build-fuzz/ >build-fuzz/fuzz.log 2>&1; then
  cat build-fuzz/fuzz.log
  exit 1
fi
tail -n 1 build-fuzz/fuzz.log
stage_done "fuzzing"
echo "== Debian packages (built, checked with lintian; as root installed and purged in a fresh root)"
bash scripts/build-debs.sh
if [[ $(id -u) -eq 0 ]]; then
  bash tests/packaging/debian_packages_test.sh dist --install
else
  echo "Not root: the packages' contents and lintian are checked, the fresh-root install is not."
  bash tests/packaging/debian_packages_test.sh dist
fi
stage_done "Debian packages"
echo "== every stage passed"
