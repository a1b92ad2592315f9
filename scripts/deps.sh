#!/usr/bin/env bash
# Installs what the panel needs to build, run and be tested, from Debian's
# packages; through sudo when not root. Quiet when everything is there. When
# something is missing and neither root nor sudo is at hand, says in one line
# what to install and how, and fails before anything else is done.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libxkbcommon-dev
  # Qt Charts' CMake package needs Qt OpenGL's, which qt6-charts-dev does not pull in.
  qt6-charts-dev libqt6opengl6-dev
  libi2c-dev libhidapi-dev libmicrohttpd-dev libcpp-httplib-dev libcli11-dev nlohmann-json3-dev help2man
  # The Python package: Debian's pybind11 and the headers of Debian's Python.
  pybind11-dev python3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # The panel's start-up benchmark watches the X server for the first map; the
  # ping benchmark (bench/panel_ping.py) talks X from Python.
  libxcb1-dev python3-xlib
  xvfb xauth imagemagick fonts-dejavu-core fonts-dejavu-extra
)
# The Windows cross-build (scripts/build-windows.sh) and its tests under wine:
# the posix thread model of mingw-w64, which std::thread needs.
windows=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64)
if [[ "${1:-}" == "--windows" ]]; then
  packages+=("${windows[@]}")
fi
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    "${windows[@]}" googletest
    clang libclang-rt-dev valgrind
    qemu-system-x86 busybox-static cpio kmod i2c-tools xz-utils
    # The Windows tool's VM test runs the host's udevd in the guest, so that
    # wine hears of bridges plugged while it runs.
    udev
    desktop-file-utils appstream prometheus python3
    dpkg-dev debhelper lintian debootstrap
    # The man-page test formats with groff (groff-base alone has no -Tutf8 -ww
    # checks of the macros), the unit test runs systemd-analyze.
    groff systemd
    # The Python package's tests run with Debian's pytest.
    python3-pytest
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    install="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    echo "Missing packages: ${missing[*]}. Without root or sudo they cannot be installed from here:" \
      "as root run $install (for example: su -c '$install')" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
  --no-install-recommends "${missing[@]}"
