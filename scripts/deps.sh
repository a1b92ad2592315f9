#!/usr/bin/env bash
# Installs what the panel needs to build, run and be tested, from Debian's
# packages; through sudo when not root. Quiet when everything is there. When
# something is missing and neither root nor sudo is at hand, says in one line
# what to install and how, and fails before anything else is done.
# apt's own output goes to a log named on screen; a long install says every
# 15 s that it is still at it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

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
  # The packaging test photographs the panel with xwininfo and xwd.
  x11-utils x11-apps
)
# The Windows cross-build (scripts/build-windows.sh) and its tests under wine:
# the posix thread model of mingw-w64, which std::thread needs; NSIS makes
# the installer.
windows=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 nsis)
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
    # The Windows panel's tests make the same clicks on it and on the Linux
    # panel, and find its windows, with xdotool.
    xdotool
    desktop-file-utils appstream prometheus python3
    dpkg-dev debhelper lintian debootstrap
    # The man-page test formats with groff (groff-base alone has no -Tutf8 -ww
    # checks of the macros), the unit test runs systemd-analyze.
    groff systemd
    # The Python package's tests run with Debian's pytest; mypy checks its
    # type stubs as a user's type checker reads them.
    python3-pytest mypy
  )
  # What the Debian packages' build needs (scripts/build-debs.sh), as
  # debian/control names it: installed here, at the start, so that an
  # unattended run never stops at a password prompt twelve minutes in.
  in_field=false
  while IFS= read -r line; do
    if [[ $line == Build-Depends:* ]]; then
      in_field=true
      line=${line#Build-Depends:}
    elif $in_field && [[ $line != [[:space:]]* ]]; then
      break
    fi
    $in_field || continue
    IFS=',' read -ra entries <<<"$line"
    for entry in "${entries[@]}"; do
      read -r name _ <<<"$entry"   # the name, without a version or an alternative
      [[ -z $name ]] && continue
      [[ $name == debhelper-compat ]] && name=debhelper
      packages+=("$name")
    done
  done <"$top/debian/control"
fi

missing=()
declare -A seen=()
for p in "${packages[@]}"; do
  [[ -n ${seen[$p]:-} ]] && continue
  seen[$p]=1
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

install="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
as_root_line="as root run $install (for example: su -c '$install')"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages: ${missing[*]}. Without root or sudo they cannot be installed from here:" \
      "$as_root_line" >&2
    exit 1
  fi
  # sudo is there, but may this user use it? Without a password, or as a
  # member of the groups Debian's sudoers lets in; anyone else would only be
  # asked for a password and then told "not in the sudoers file".
  if ! sudo -n true 2>/dev/null && ! [[ " $(id -nG) " =~ \ (sudo|admin|wheel)\  ]]; then
    echo "Missing packages: ${missing[*]}. This user may not use sudo, so they cannot be installed from here:" \
      "$as_root_line" >&2
    exit 1
  fi
  sudo=(sudo)
fi
log=$(mktemp "${TMPDIR:-/tmp}/qlm6610-apt.XXXXXX")
# sudo asks for its password here, in the open, before apt's output is logged.
[[ ${#sudo[@]} -eq 0 ]] || sudo -v
source "$top/scripts/progress.sh"
install_missing() {
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
      --no-install-recommends "${missing[@]}"
}
run_with_progress "Installing ${#missing[@]} packages from Debian: ${missing[*]}" "$log" install_missing
