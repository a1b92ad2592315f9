#!/usr/bin/env bash
# Checks the binary packages that scripts/build-debs.sh left in DIST: what each
# package holds and needs, and lintian's verdict. With --install (as root) it
# also installs them into a fresh Debian 12 root made by debootstrap, runs the
# programs there (the panel's window photographed and compared with the same
# program's on this machine), purges them and checks that none of their files
# is left.
# Usage: debian_packages_test.sh DIST [--install]
set -euo pipefail
dist=$(realpath "$1")
install=${2:-}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

tool_deb=$(ls "$dist"/qlm6610_*_*.deb)
panel_deb=$(ls "$dist"/qlm6610-panel_*_*.deb)
python_deb=$(ls "$dist"/python3-qlm6610_*_*.deb)

# What each package holds: the files a user and the system look for.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
expect_file() {
  local deb=$1 path=$2
  contents "$deb" | grep -qx "$path" || fail "$(basename "$deb") lacks $path"
}
for path in /usr/bin/qlm6610 /usr/libexec/qlm6610/qlm6610-serve /usr/share/man/man1/qlm6610.1.gz \
    /usr/lib/udev/rules.d/70-qlm6610-usb-i2c.rules /usr/lib/udev/rules.d/71-qlm6610-hid-bridges.rules \
    /usr/lib/systemd/system/qlm6610-exporter.service /usr/share/doc/qlm6610/copyright; do
  expect_file "$tool_deb" "$path"
done
for path in /usr/bin/qlm6610-panel /usr/share/man/man1/qlm6610-panel.1.gz \
    /usr/share/applications/org.qlm6610.panel.desktop \
    /usr/share/icons/hicolor/scalable/apps/org.qlm6610.panel.svg \
    /usr/share/metainfo/org.qlm6610.panel.metainfo.xml /usr/share/doc/qlm6610-panel/copyright; do
  expect_file "$panel_deb" "$path"
done
for path in /usr/lib/python3/dist-packages/qlm6610/__init__.py \
    /usr/lib/python3/dist-packages/qlm6610/pytest_plugin.py \
    /usr/lib/python3/dist-packages/qlm6610-1.0.0.dist-info/entry_points.txt; do
  expect_file "$python_deb" "$path"
done
contents "$python_deb" | grep -q '^/usr/lib/python3/dist-packages/qlm6610/_native\..*\.so$' ||
  fail "python3-qlm6610 lacks its extension module"
# Each file in one package only, and nothing under /usr/local or /etc/udev.
if dups=$(cat <(contents "$tool_deb" | grep -v '/$') <(contents "$panel_deb" | grep -v '/$') |
    sort | uniq -d) && [[ -n $dups ]]; then
  fail "files in both packages: $dups"
fi
if contents "$tool_deb" "$panel_deb" | grep -E '^/(usr/local|etc/udev|etc/systemd)/'; then
  fail "files outside the places Debian keeps them"
fi

# Dependencies: computed by dh (the libraries the programs link), the tool
# without Qt; libi2c and hidapi, which the backends load only when used,
# named by hand in each package.
tool_depends=$(dpkg-deb -f "$tool_deb" Depends)
panel_depends=$(dpkg-deb -f "$panel_deb" Depends)
[[ $tool_depends == *libi2c0* && $tool_depends == *libhidapi-hidraw0* ]] ||
  fail "qlm6610 Depends lacks its libraries: $tool_depends"
[[ $tool_depends != *libqt6* ]] || fail "qlm6610 depends on Qt: $tool_depends"
[[ $panel_depends == *libqt6widgets6* && $panel_depends == *qt6-qpa-plugins* ]] ||
  fail "qlm6610-panel Depends lacks Qt: $panel_depends"
[[ $panel_depends == *libi2c0* && $panel_depends == *libhidapi-hidraw0* ]] ||
  fail "qlm6610-panel Depends lacks libi2c or hidapi: $panel_depends"
[[ $panel_depends == *fonts-dejavu-extra* ]] ||
  fail "qlm6610-panel Depends lacks the condensed font of its captions: $panel_depends"
python_depends=$(dpkg-deb -f "$python_deb" Depends)
[[ $python_depends == *python3* && $python_depends == *libi2c0* && $python_depends == *libhidapi-hidraw0* ]] ||
  fail "python3-qlm6610 Depends lacks Python or its libraries: $python_depends"

# lintian: no error and no warning; the remaining informational tags are
# explained in docs/packaging.md.
lintian_out=$(lintian --tag-display-limit 0 "$tool_deb" "$panel_deb" "$python_deb" 2>&1 | grep -E '^[EW]: ' || true)
[[ -z $lintian_out ]] || fail "lintian: $lintian_out"

if [[ $install == --install ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "The install check makes a Debian root with debootstrap and needs root." >&2
    exit 1
  fi
  root=$(mktemp -d)
  trap 'rm -rf --one-file-system "$root"' EXIT
  # The steps' logs outlive the root, beside the packages.
  logs=$dist/fresh-root-logs
  rm -rf "$logs"
  mkdir -p "$logs"
  source "$(dirname "$0")/../../scripts/progress.sh"
  echo "Installing the packages into a fresh Debian 12 root (about 2 minutes)"
  run_with_progress "  debootstrap of bookworm" "$logs/debootstrap.log" \
    debootstrap --variant=minbase bookworm "$root/fs" http://deb.debian.org/debian ||
    { fail "debootstrap"; exit 1; }
  cp "$tool_deb" "$panel_deb" "$python_deb" "$(dirname "$0")/render_panel.sh" "$root/fs/tmp/"
  # The root's own /proc in a mount namespace of its own. Where / is not a
  # mount point (some containers), unshare -m cannot make it private: /proc is
  # then mounted here and unmounted at the end.
  if unshare -m true 2>/dev/null; then
    in_root() { unshare -m sh -c "mount -t proc proc '$root/fs/proc' && chroot '$root/fs' sh -c \"\$0\"" "$1"; }
  else
    echo "  unshare -m is refused here ($(unshare -m true 2>&1 || true)), as where / is not a" \
      "mount point: the fresh root's /proc is mounted in this namespace until the check ends"
    mount -t proc proc "$root/fs/proc"
    trap 'umount "$root/fs/proc"; rm -rf --one-file-system "$root"' EXIT
    in_root() { chroot "$root/fs" sh -c "$1"; }
  fi
  # man-db and systemd are what a desktop or server install has; the packages
  # must bring everything else themselves.
  run_with_progress "  man-db and systemd, as on a desktop or server" "$logs/base.log" \
    in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends man-db systemd' ||
    { fail "base packages"; exit 1; }
  run_with_progress "  the three packages" "$logs/install.log" \
    in_root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/qlm6610_*.deb /tmp/qlm6610-panel_*.deb /tmp/python3-qlm6610_*.deb' ||
    { fail "apt-get install"; exit 1; }
  out=$(in_root 'qlm6610 --simulate read --json') || fail "qlm6610 --simulate read --json"
  python3 -c 'import json,sys; r=json.loads(sys.argv[1]); assert r["type"]=="reading", r' "$out" ||
    fail "qlm6610 read --json printed no reading: $out"
  in_root 'python3 -c "import qlm6610; m = qlm6610.open(simulate=True); print(m.read().chip_id)"' |
    grep -qx '[0-9]*' || fail "python3 -c 'import qlm6610' and a read"
  # serve hands over to the serve program the package ships beside it; it runs
  # until stopped (timeout's 124).
  served=$(in_root 'timeout 2 qlm6610 --simulate serve --listen 127.0.0.1:0 2>&1; echo "status $?"')
  [[ $served == *"listening on http://127.0.0.1:"*"status 124"* ]] || fail "qlm6610 serve: $served"
  in_root 'qlm6610-panel --version' | grep -q '^qlm6610-panel ' || fail "qlm6610-panel --version"
  # The installed panel looks as the same program does here, where every font
  # the build tree's panel uses is installed: a font the package fails to bring
  # shows as cut captions. The X server and the dump tools are the test's own.
  run_with_progress "  an X server to photograph the panel in" "$logs/x.log" \
    in_root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils x11-apps' ||
    fail "the X server for the panel's picture"
  mkdir "$root/here"
  dpkg-deb -x "$panel_deb" "$root/here"
  if bash "$(dirname "$0")/render_panel.sh" "$root/here/usr/bin/qlm6610-panel" "$root/here.xwd" &&
      in_root 'bash /tmp/render_panel.sh /usr/bin/qlm6610-panel /tmp/installed.xwd'; then
    differing=$(compare -metric AE "$root/here.xwd" "$root/fs/tmp/installed.xwd" null: 2>&1 || true)
    [[ $differing == 0 ]] ||
      fail "the installed panel does not look as it does here: $differing pixels differ"
  else
    fail "the panel's window could not be photographed"
  fi
  in_root 'MANPAGER=cat man qlm6610' 2>/dev/null | grep -q 'qlm6610' || fail "man qlm6610"
  in_root 'MANPAGER=cat man qlm6610-panel' 2>/dev/null | grep -q 'qlm6610-panel' || fail "man qlm6610-panel"
  # The unit is there and not enabled (systemctl cat needs a running systemd;
  # a root without one answers through --root).
  [[ $(in_root 'systemctl --root=/ is-enabled qlm6610-exporter.service' || true) == disabled ]] ||
    fail "the exporter's unit is missing or enabled"
  in_root 'getent group i2c' >/dev/null || fail "no group i2c for the exporter's unit"
  files=$(in_root 'dpkg -L qlm6610 qlm6610-panel python3-qlm6610' | sort -u)
  in_root 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq qlm6610 qlm6610-panel python3-qlm6610' \
    >"$root/purge.log" 2>&1 || { tail -n 20 "$root/purge.log" >&2; fail "apt-get purge"; }
  while read -r path; do
    [[ -z $path || -d $root/fs$path ]] && continue
    [[ -e $root/fs$path || -L $root/fs$path ]] && fail "left after purge: $path"
  done <<<"$files"
  in_root 'dpkg -l qlm6610 qlm6610-panel python3-qlm6610 2>/dev/null | grep -E "^(ii|rc)"' && fail "packages still known to dpkg"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures package checks failed" >&2
  exit 1
fi
echo "Debian packages: every check passed${install:+ (installed, run and purged in a fresh root)}"
