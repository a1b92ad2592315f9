#!/usr/bin/env bash
# The Windows build of the tool under wine, on an emulated CP2112 and an
# emulated MCP2221 in a qemu guest (TCG) booted from Debian's kernel: the
# emulator program on /dev/uhid (the CP2112 under hid-cp2112; hid-mcp2221 is
# not loaded, so hid-generic gives the MCP2221 a hidraw node), wine's HID bus
# (winebus.sys) passing the hidraw nodes through to the Windows HID API, and
# the Windows tool's read, dump, scan, set and restore compared with the
# Linux tool's on the same bridge (times masked).
# Wine is far too big for an initramfs: the guest mounts the host's root
# read-only over virtio-9p under a tmpfs overlay, and runs everything from
# there in a chroot; a second, writable share takes the outputs back. Fails
# (never skips) when anything needed is missing or the VM does not come up.
# With WINDOWS_PANEL and PANEL_PROBE, the Windows panel too, in an X server
# of the guest's own: it opens the CP2112, a mode pick's read shows the
# chip's identity, and a write from its check boxes reaches the chip.
# Usage: run-wine-hid-vm-test.sh KERNEL_CACHE WORK_DIR EMULATOR LINUX_TOOL WINDOWS_TOOL
#        [WINDOWS_PANEL PANEL_PROBE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?}; work=${2:?}; emulator=${3:?}; linux_tool=${4:?}; windows_tool=${5:?}
windows_panel=${6:-}; panel_probe=${7:-}

fail() { echo "wine hid vm test: $*" >&2; exit 1; }
PATH=$PATH:/usr/sbin:/sbin
for tool in /usr/bin/python3 qemu-system-x86_64 cpio depmod modprobe xz flock ldd wine wineboot wineserver setpriv; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/deps.sh --test"
done
[[ -x /bin/busybox ]] || fail "/bin/busybox is missing: run scripts/deps.sh --test (busybox-static)"
[[ -x /lib/systemd/systemd-udevd ]] || fail "udevd is missing: run scripts/deps.sh --test (udev)"
for program in "$emulator" "$linux_tool" "$windows_tool" $windows_panel $panel_probe; do
  [[ -f $program ]] || fail "$program is not built"
done
[[ -z $windows_panel ]] || command -v Xvfb >/dev/null || fail "Xvfb is missing: run scripts/deps.sh --test"
! ldd "$emulator" >/dev/null 2>&1 || fail "$emulator must be linked statically"
# The guest sees the host's files at the host's paths.
mkdir -p "$work" "$cache"
work=$(realpath "$work"); emulator=$(realpath "$emulator")
linux_tool=$(realpath "$linux_tool"); windows_tool=$(realpath "$windows_tool")
[[ -z $windows_panel ]] || { windows_panel=$(realpath "$windows_panel"); panel_probe=$(realpath "$panel_probe"); }

version=$(flock "$cache/.lock" "$here/fetch-kernel.sh" "$cache" \
  uhid hid-generic hid-cp2112 9p 9pnet_virtio virtio_pci overlay) || fail "cannot get Debian's kernel"

# A wine prefix of the test's own, made on the host (wineboot takes seconds
# here, minutes under TCG) and only read in the guest: its changes stay in
# the guest's overlay. Without mono and gecko; SDL off, as it would take the
# bridge for a game controller's bus and keep wine's udev bus from starting.
prefix=$work/wineprefix
wine_environment=(env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=")
# Made again for another wine: wine would update it at its first start, which
# takes minutes under the emulated CPU.
wine_version=$(wine --version)
if [[ $(cat "$prefix/.made" 2>/dev/null) != "$wine_version" ]]; then
  rm -rf "$prefix"
  start=$SECONDS
  "${wine_environment[@]}" wineboot --init >/dev/null 2>&1 || fail "wineboot cannot make a prefix"
  "${wine_environment[@]}" wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' \
    /v 'Enable SDL' /t REG_DWORD /d 0 /f >/dev/null 2>&1 || fail "cannot set wine's HID bus options"
  "${wine_environment[@]}" wineserver -w
  echo "$wine_version" > "$prefix/.made"
  echo "wine hid vm test: made the wine prefix in $((SECONDS - start)) s"
fi

out=$work/out
rm -rf "$out"
mkdir -p "$out"

# Known bytes in every register the read cycle reads (a byte of its own at
# each register of each port's block), a chip at the tool's default address 1.
presets=()
for ((r = 0; r < 128; r++)); do presets+=(--set "0x01:$r=$(((r * 7 + 3) & 255))"); done

# The scenario, run in the guest's chroot with the host's userland. Each
# command leaves NAME.out, NAME.err and NAME.status in the output share.
cat > "$work/scenario.sh" <<SCENARIO
#!/bin/sh
out=$out
exe=$windows_tool
# The Windows tool's path for a host file: wine's drive Z: is /.
windows_path() { echo "Z:\$1" | tr / '\\\\'; }
run() {
  name=\$1; shift
  "\$@" > \$out/\$name.out 2> \$out/\$name.err
  echo \$? > \$out/\$name.status
}
# Seconds since boot, and since a moment of it.
clock() { cut -d' ' -f1 /proc/uptime; }
since() { awk "BEGIN { print \$(clock) - \$1 }"; }

# Wine runs as the prefix's owner (it refuses a prefix of another user).
owner=\$(stat -c %u $prefix)
group=\$(stat -c %g $prefix)
as_owner() {
  if [ "\$owner" = 0 ]; then "\$@"; else setpriv --reuid=\$owner --regid=\$group --clear-groups "\$@"; fi
}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=/tmp/wine-home
mkdir -p \$HOME && chown \$owner:\$group \$HOME

# plug BRIDGE SERIAL: the emulator program on /dev/uhid, until its hidraw
# node is there (and open to the prefix's owner).
emulators=
plug() {
  $emulator --bridge \$1 --serial \$2 ${presets[*]} >> \$out/\$2-emulator.log 2>&1 &
  emulators="\$emulators \$!"
  eval emulator_\$2=\$!
  node=; t=0
  while [ -z "\$node" ] && [ \$t -lt 100 ]; do
    for n in /sys/class/hidraw/hidraw*; do
      grep -qx HID_UNIQ=\$2 \$n/device/uevent 2>/dev/null && node=/dev/\${n##*/}
    done
    [ -n "\$node" ] || { sleep 0.1; t=\$((t + 1)); }
  done
  [ -n "\$node" ] || { echo "VM: the emulated \$1 got no hidraw node"; exit 1; }
  chmod 0666 \$node
}
plug cp2112 WINE1
plug mcp2221 WINE2

for serial in WINE1 WINE2; do
  run \$serial-linux-read $linux_tool --hid --bus \$serial read --json
  run \$serial-linux-dump $linux_tool --hid --bus \$serial dump
  run \$serial-linux-scan $linux_tool --hid --bus \$serial scan --json
done

# udevd (the host's, from the chroot) tells wine's HID bus of bridges
# plugged and unplugged later; without it the bus only sees what is there
# when it starts. Wine opens a node as soon as udevd announces it: a rule of
# the guest's own makes the hidraw nodes open to the prefix's owner first.
# Started once the first bridges are in (it loads drivers for devices it
# hears of: none here, but hid-mcp2221 must not take the MCP2221's node).
mkdir -p /run/udev/rules.d
echo 'SUBSYSTEM=="hidraw", MODE:="0666"' > /run/udev/rules.d/99-wine-vm-test.rules
/lib/systemd/systemd-udevd --daemon > \$out/udevd.log 2>&1 || { echo "VM: udevd did not start"; exit 1; }

# One server for every run; wine's first start brings up its device
# services, and the HID bus offers the bridges a moment later.
start=\$(clock)
as_owner wineserver -p &
listed() {
  grep -q '^hid (USB): CP2112 WINE1 on ' \$out/windows-list.out 2>/dev/null &&
    grep -q '^hid (USB): MCP2221 WINE2 on ' \$out/windows-list.out
}
until listed || [ \$(since \$start | cut -d. -f1) -ge 180 ]; do
  run windows-list as_owner wine \$exe list
done
echo "VM: wine up and the bridges listed after \$(since \$start) s"
listed || { echo "VM: wine's HID API never listed both emulated bridges"; cat \$out/windows-list.*; exit 1; }

# The first transfer through wine's HID stack runs code that the emulated CPU
# has not translated yet and can take longer than the bridge's answer timeout:
# a first read, whatever it gives, before the ones compared.
start=\$(clock)
run windows-warm-up as_owner wine \$exe --bus WINE1 read
echo "VM: a first read under wine in \$(since \$start) s (status \$(cat \$out/windows-warm-up.status))"

fields="port2.function=Current port2.port_disable=1 global.discovery_halt=1"
for serial in WINE1 WINE2; do
  # The bridge named as the list shows it (a Windows device path, its
  # backslashes doubled).
  shown=\$(sed -n "s/^hid (USB): [A-Z0-9]* \$serial on //p" \$out/windows-list.out)
  start=\$(clock)
  run \$serial-windows-read as_owner wine \$exe --bus "\$shown" read --json
  echo "VM: \$serial: a read under wine in \$(since \$start) s"
  windows="as_owner wine \$exe --bus \$serial"
  linux="$linux_tool --hid --bus \$serial"
  run \$serial-windows-dump \$windows dump
  # Every address but the chip's is a NACK: the bridges' error answers.
  run \$serial-windows-scan \$windows scan --json
  run \$serial-windows-set \$windows set \$fields
  run \$serial-linux-read-after-set \$linux read --json
  run \$serial-windows-read-after-set \$windows read --json
  run \$serial-windows-restore \$windows restore "\$(windows_path \$out/\$serial-windows-dump.out)"
  run \$serial-linux-read-restored \$linux read --json
  run \$serial-linux-set \$linux set \$fields
  run \$serial-linux-restore \$linux restore \$out/\$serial-linux-dump.out
done

# The Windows panel on the CP2112, acted on with the mouse through the probe:
# a pick of "Power Management" (its read), the labels, a toggled check box
# written with its register's Write.
if [ -n "$windows_panel" ]; then
  run panel-before $linux_tool --hid --bus WINE1 read --json
  Xvfb :7 -nolisten tcp > \$out/xvfb.log 2>&1 &
  xvfb=\$!
  t=0
  while [ ! -e /tmp/.X11-unix/X7 ] && [ \$t -lt 600 ]; do sleep 0.1; t=\$((t + 1)); done
  export DISPLAY=:7
  start=\$(clock)
  as_owner wine $windows_panel --bus WINE1 --trace "\$(windows_path \$out/panel.trace)" \
    > \$out/panel.out 2> \$out/panel.err &
  panel=\$!
  run panel-window as_owner wine $panel_probe client
  until [ "\$(cat \$out/panel-window.status)" = 0 ] || [ \$(since \$start | cut -d. -f1) -ge 180 ]; do
    sleep 1; run panel-window as_owner wine $panel_probe client
  done
  echo "VM: the panel's window up after \$(since \$start) s"
  run panel-pick as_owner wine $panel_probe pick 2
  run panel-texts as_owner wine $panel_probe texts
  run panel-toggle as_owner wine $panel_probe click tsd_test
  run panel-write as_owner wine $panel_probe click write_to_register_1111
  run panel-close as_owner wine $panel_probe close
  # Gone within a minute, else ended here: the VM goes on.
  t=0
  while kill -0 \$panel 2>/dev/null && [ \$t -lt 600 ]; do sleep 0.1; t=\$((t + 1)); done
  kill -0 \$panel 2>/dev/null && { kill \$panel; as_owner wineserver -k; }
  wait \$panel; echo \$? > \$out/panel.status
  kill \$xvfb; wait \$xvfb; unset DISPLAY
  echo "VM: the panel on WINE1 for \$(since \$start) s"
  run panel-after $linux_tool --hid --bus WINE1 read --json
fi

# unplugged_during NAME SERIAL COMMAND...: COMMAND (a watch) in the
# background, the bridge unplugged once its first reading is out, and how
# COMMAND ends (within a deadline: a program that hangs on a bridge gone
# fails here).
unplugged_during() {
  name=\$1 serial=\$2; shift 2
  "\$@" > \$out/\$name.out 2> \$out/\$name.err &
  watcher=\$!
  start=\$(clock)
  until [ -s \$out/\$name.out ] || [ \$(since \$start | cut -d. -f1) -ge 60 ]; do sleep 0.1; done
  eval "kill \\\$emulator_\$serial; wait \\\$emulator_\$serial"
  gone=\$(clock)
  echo "VM: \$name: unplugged \$(since \$start) s after its start"
  while kill -0 \$watcher 2>/dev/null && [ \$(since \$gone | cut -d. -f1) -lt 60 ]; do sleep 0.1; done
  if kill -0 \$watcher 2>/dev/null; then
    kill \$watcher; echo "still running 60 s after the unplug" > \$out/\$name.status
  else
    wait \$watcher; echo \$? > \$out/\$name.status
  fi
  echo "VM: \$name ended \$(since \$gone) s after the unplug (status \$(cat \$out/\$name.status))"
}
# A fresh CP2112 for each watch (the sets above changed bits that are no
# field), plugged while wine runs: its HID bus hears of it through udevd.
replug() {
  eval "kill \\\$emulator_\$1; wait \\\$emulator_\$1"
  plug cp2112 \$1
}
replug WINE1
start=\$(clock)
run windows-list as_owner wine \$exe list
until grep -q '^hid (USB): CP2112 WINE1 on ' \$out/windows-list.out || [ \$(since \$start | cut -d. -f1) -ge 60 ]; do
  run windows-list as_owner wine \$exe list
done
echo "VM: a CP2112 plugged under wine listed after \$(since \$start) s"
unplugged_during WINE1-windows-unplugged WINE1 as_owner wine \$exe --bus WINE1 watch --interval 500 --json
plug cp2112 WINE1
unplugged_during WINE1-linux-unplugged WINE1 $linux_tool --hid --bus WINE1 watch --interval 500 --json

as_owner wineserver -k
kill \$emulators 2>/dev/null
wait
exit 0
SCENARIO

source "$here/guest-root.sh"
root=$work/root
guest_root "$root" sh mount mkdir cat echo dd printf poweroff insmod chroot
cp "$cache"/modules/*.ko "$cache/modules/order" "$root/modules/"
write_guest_init "$root" <<INIT
for m in \$(cat /modules/order); do insmod /modules/\$m || { echo "VM: cannot load \$m"; finish 1; }; done
mkdir -p /lower /rw /new
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=512000 hostroot /lower ||
  { echo "VM: cannot mount the host's root"; finish 1; }
mount -t tmpfs -o size=512m tmpfs /rw && mkdir /rw/upper /rw/work
mount -t overlay overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work /new ||
  { echo "VM: cannot put an overlay on the host's root"; finish 1; }
mount -t proc proc /new/proc
mount -t sysfs sysfs /new/sys
mount -t devtmpfs devtmpfs /new/dev
mount -t tmpfs tmpfs /new/run
mkdir -p /new/dev/shm && mount -t tmpfs tmpfs /new/dev/shm
mount -t 9p -o trans=virtio,version=9p2000.L out /new$out || { echo "VM: cannot mount the output share"; finish 1; }
echo "VM: kernel \$(cat /proc/sys/kernel/osrelease), the host's root under an overlay"
chroot /new /bin/sh $work/scenario.sh
finish \$?
INIT

source "$here/boot-guest.sh"
# SMAP off: qemu's TCG takes wine's return to user space (an iretq in user
# mode) for a kernel access to a user page, and the guest kernel kills it.
start=$SECONDS
boot_guest "$work" "$cache" 400 1024 "wine hid vm test (the guest's run)" "$version" -cpu max,-smap \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$out,mount_tag=out,security_model=none"
echo "wine hid vm test: the VM took $((SECONDS - start)) s"

# What the two builds printed on the same bridge, times masked.
timeless() { sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z/<time>/g' "$1"; }
show() { local n; for n in "$@"; do echo "--- $n: status $(cat "$out/$n.status" 2>/dev/null)"; cat "$out/$n.out" "$out/$n.err" 2>/dev/null; done; }
failed=0
# same A B [SED]: A's and B's status 0 and the same output (SED masks more).
same() {
  local a=$1 b=$2 mask=${3:-}
  if [[ $(cat "$out/$a.status" 2>/dev/null) != 0 || $(cat "$out/$b.status" 2>/dev/null) != 0 ]]; then
    echo "wine hid vm test: $a or $b did not succeed"; show "$a" "$b"; failed=1
  elif ! diff <(timeless "$out/$a.out" | sed -E "$mask") <(timeless "$out/$b.out" | sed -E "$mask"); then
    echo "wine hid vm test: $a and $b differ (above)"; failed=1
  else
    echo "wine hid vm test: $b prints what $a prints"
  fi
}
for bridge in WINE1 WINE2; do
  same $bridge-linux-read $bridge-windows-read
  same $bridge-linux-dump $bridge-windows-dump
  # (the adapter's name holds the system's device path)
  same $bridge-linux-scan $bridge-windows-scan 's/"adapter":"(CP2112|MCP2221) WINE[12] on [^"]*"/"adapter":"<bridge>"/'
  same $bridge-linux-read-after-set $bridge-windows-read-after-set
  same $bridge-windows-set $bridge-linux-set
  same $bridge-windows-restore $bridge-linux-restore
  # The set changed what both read; the presets were read, not failures.
  if cmp -s <(timeless "$out/$bridge-linux-read.out") <(timeless "$out/$bridge-linux-read-after-set.out"); then
    echo "wine hid vm test: $bridge: the Windows tool's set changed nothing"; failed=1
  fi
  if grep -q '"id":null' "$out/$bridge-windows-read.out"; then
    echo "wine hid vm test: $bridge: the Windows tool's read failed"; failed=1
  fi
  # The restore put back the fields the set changed (bits that are no field
  # are written as 0 by both, so the register bytes themselves may differ).
  /usr/bin/python3 - "$out/$bridge-linux-read.out" "$out/$bridge-linux-read-restored.out" "$bridge" <<'CHECK' || failed=1
import json, sys
before, after = (json.load(open(name)) for name in sys.argv[1:3])
for path in [("ports", 1, "function_code"), ("ports", 1, "port_disable"), ("global", "discovery_halt")]:
    a, b = before, after
    for key in path:
        a, b = a[key], b[key]
    if a != b:
        sys.exit(f"wine hid vm test: {sys.argv[3]}: {path} is {b} after the Windows tool's restore, {a} before its set")
print(f"wine hid vm test: {sys.argv[3]}: the Windows tool's restore put back what its set changed")
CHECK
done
# A bridge unplugged under a watch: both tools end alike and say so alike
# (the bridge's path masked). Only the ending is compared: the first
# transfers on a bridge just plugged may outlast the answer timeout under
# wine and the emulated CPU (as the warm-up read above shows), and the
# readings were compared above.
unplugged() { tail -n 2 "$out/$1.err" | sed -E 's/CP2112 WINE1 on [^ ":]*/CP2112 WINE1 on <path>/g'; }
windows=WINE1-windows-unplugged linux=WINE1-linux-unplugged
if [[ $(cat "$out/$windows.status") != "$(cat "$out/$linux.status")" ]] ||
   ! diff <(unplugged $linux) <(unplugged $windows); then
  echo "wine hid vm test: the two tools end otherwise when the bridge is unplugged under a watch"
  show $linux $windows; failed=1
else
  echo "wine hid vm test: $windows ends as $linux does (status $(cat "$out/$linux.status"))"
fi
if [[ -n $windows_panel ]]; then
  for step in panel-window panel-pick panel-texts panel-toggle panel-write panel-close panel-before panel-after; do
    [[ $(cat "$out/$step.status" 2>/dev/null) == 0 ]] || { echo "wine hid vm test: $step failed"; show $step; failed=1; }
  done
  /usr/bin/python3 - "$out" <<'CHECK' || { failed=1; show panel; }
import json, os, sys
out = sys.argv[1]
before, after = (json.load(open(os.path.join(out, f"panel-{n}.out"))) for n in ("before", "after"))
labels = dict(line.split("=", 1) for line in open(os.path.join(out, "panel-texts.out")).read().splitlines())
trace = open(os.path.join(out, "panel.trace")).read()
problems = []
if "USB to I2C interface found" not in labels.get("open_first_free_device_succcess", ""):
    problems.append(f"status line {labels.get('open_first_free_device_succcess')!r}")
for label, value in (("chip_id", before["chip"]["id"]), ("chip_revision", before["chip"]["revision"])):
    if labels.get(label) != str(value):
        problems.append(f"{label} shows {labels.get(label)!r}, the chip holds {value}")
if after["global"]["tsd_test"] != 1 - before["global"]["tsd_test"]:
    problems.append("the panel's write of register 15 did not reach the chip")
if "MiscCommand code=1 address=2 register=120 " not in trace:
    problems.append("no write of register byte 120 in the panel's trace")
if problems:
    sys.exit("wine hid vm test: the Windows panel: " + "; ".join(problems))
print("wine hid vm test: the Windows panel opened the CP2112, showed its identity, and its write reached it")
CHECK
fi
[[ $failed == 0 ]] || fail "the Windows tool under wine and the Linux tool disagree on the same bridge"
echo "wine hid vm test: passed"
