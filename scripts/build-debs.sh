#!/usr/bin/env bash
# Builds the Debian binary packages (qlm6610, qlm6610-panel and their debug
# symbols) from this tree and leaves them in dist/. Installs the build
# dependencies that debian/control names, as root or through sudo; with neither,
# says in one line what to install and stops.
# QLM_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
jobs=${QLM_JOBS:-$(nproc)}

sudo=()
if [[ $(id -u) -ne 0 ]] && command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
fi
apt_get() {
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@"
}

# dpkg-buildpackage itself, then what debian/control asks for.
for tool in dpkg-buildpackage:dpkg-dev dh:debhelper; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    if [[ $(id -u) -ne 0 && ${#sudo[@]} -eq 0 ]]; then
      echo "Missing packages: dpkg-dev debhelper. As root run:" \
        "apt-get install --no-install-recommends dpkg-dev debhelper" >&2
      exit 1
    fi
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends dpkg-dev debhelper
  fi
done
if ! unmet=$(dpkg-checkbuilddeps 2>&1); then
  if [[ $(id -u) -ne 0 && ${#sudo[@]} -eq 0 ]]; then
    echo "${unmet#dpkg-checkbuilddeps: error: }. As root run: apt-get build-dep $top" >&2
    exit 1
  fi
  echo "Installing the build dependencies"
  apt_get update -qq
  apt_get build-dep -y -qq --no-install-recommends "$top"
fi

# Build in a copy, so that the package build's own folders (obj-*, debian/tmp)
# never mix with the working tree's build folders.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/qlm6610"
tar -C "$top" --exclude='./.git' --exclude='./build*' --exclude='./dist' --exclude='./obj-*' \
  -cf - . | tar -C "$work/qlm6610" -xf -
mkdir -p dist
log=$top/dist/package-build.log
: >"$log"
source "$top/scripts/progress.sh"
build_packages() (
  cd "$work/qlm6610"
  DEB_BUILD_OPTIONS="parallel=$jobs nocheck${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
    dpkg-buildpackage -us -uc -b
)
run_with_progress "Building the Debian packages (about 4 minutes on 2 cores)" "$log" build_packages ||
  { echo "The package build failed." >&2; exit 1; }

rm -f dist/*.deb dist/*.changes dist/*.buildinfo
mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo dist/
ls -1 dist/*.deb
