#!/usr/bin/env bash
# Boots Debian's kernel under qemu (TCG) with uhid and the kernel's HID bridge
# drivers, and runs emulated HID bridges against them. Fails (never skips)
# when anything needed is missing or the VM does not come up.
#   hid:            the emulator program under hid-cp2112 with i2c-tools, the
#                   HID and i2c-dev backend tests, the read-cost comparison
#   mcp2221-kernel: the emulator program under hid-mcp2221 with i2c-tools
#                   (that driver's probe alone takes about 25 s)
# Usage: run-hid-vm-test.sh SCENARIO KERNEL_CACHE WORK_DIR EMULATOR TESTS COST
# With QLM_HID_COST_BEFORE=PROGRAM (a read-cost program built from an earlier
# version), the hid scenario runs the two read-cost programs in turn, three
# times each, in the same machine: old and new side by side.
# With QLM_VM_INSTRUCTION_CLOCK=1 the guest's clock counts the instructions it
# runs (qemu's -icount, one nanosecond each, idle time skipped): the costs are
# then the same from run to run whatever else the host does, and count the
# guest's own work only, not what each instruction costs qemu to emulate.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scenario=${1:?}; cache=${2:?}; work=${3:?}; emulator=${4:?}; tests=${5:?}; cost=${6:?}

fail() { echo "hid vm test: $*" >&2; exit 1; }
PATH=$PATH:/usr/sbin:/sbin
for tool in qemu-system-x86_64 cpio depmod modprobe xz i2cget i2cset flock ldd; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/deps.sh --test"
done
[[ -x /bin/busybox ]] || fail "/bin/busybox is missing: run scripts/deps.sh --test (busybox-static)"
for program in "$emulator" "$tests" "$cost"; do
  [[ -x $program ]] || fail "$program is not built"
done
! ldd "$emulator" >/dev/null 2>&1 || fail "$emulator must be linked statically"

case $scenario in
  hid) drivers="hid-generic hid-cp2112" ;;
  mcp2221-kernel) drivers="hid-mcp2221" ;;
  *) fail "unknown scenario $scenario" ;;
esac
# Both scenarios share one kernel cache; the first to come fetches it.
mkdir -p "$cache"
version=$(flock "$cache/.lock" "$here/fetch-kernel.sh" "$cache" i2c-dev i2c-stub uhid hid-generic hid-cp2112 hid-mcp2221) ||
  fail "cannot get Debian's kernel"

source "$here/guest-root.sh"
root=$work/root
guest_root "$root" sh mount mkdir cat echo dd printf ls grep sed poweroff insmod sleep tr head cut kill readlink
cp "$cache"/modules/*.ko "$root/modules/"
# Programs with the shared libraries they need (libstdc++, ...).
for tool in i2cget i2cset; do copy_with_libraries "$root" "$(command -v "$tool")" "/usr/sbin/$tool"; done
cp "$emulator" "$root/bin/hid_bridge_emulator"
copy_with_libraries "$root" "$tests" /bin/hid_vm_tests
copy_with_libraries "$root" "$cost" /bin/hid_read_cost
# hidapi is loaded with dlopen by the HID backend, so ldd does not name it:
# the library (with libudev behind it) at the path the host has it.
hidapi=$(pkg-config --variable=libdir hidapi-hidraw)/libhidapi-hidraw.so.0
[[ -e $hidapi ]] || fail "$hidapi is missing: run scripts/deps.sh --test"
copy_with_libraries "$root" "$hidapi" "$hidapi"
before=${QLM_HID_COST_BEFORE:-}
if [[ -n $before ]]; then
  [[ -x $before ]] || fail "$before is not built"
  copy_with_libraries "$root" "$before" /bin/hid_read_cost_before
fi

write_guest_init "$root" <<INIT
for m in i2c-dev hid uhid $drivers; do
  insmod /modules/\$m.ko || { echo "VM: cannot load \$m"; finish 1; }
done
# A bus that is no bridge beside the emulated ones: only --bus may open it.
insmod /modules/i2c-stub.ko chip_addr=0x08 || { echo "VM: cannot load i2c-stub"; finish 1; }
echo "VM: kernel \$(cat /proc/sys/kernel/osrelease), drivers: $drivers"

# The emulator program under the kernel's driver: bound, an adapter, and
# i2c-tools reading and writing its chip. \$1 bridge, \$2 adapter name prefix,
# \$3 tenths of a second to wait for the driver's probe (hid-mcp2221 offers
# its adapter before its probe is over, and fails transfers until then).
kernel_check() {
  /bin/hid_bridge_emulator --bridge \$1 --serial KCHECK --chip 0x05 --set 0x05:0x11=0x5a &
  emu=\$!
  bus=; t=0
  while [ \$t -lt \$3 ]; do
    dev=
    for d in /sys/bus/hid/devices/*; do grep -qx HID_UNIQ=KCHECK \$d/uevent 2>/dev/null && dev=\$d; done
    # Both drivers add their GPIO chip last: the probe is over when it is there.
    if [ -n "\$dev" ] && [ -e \$dev/driver ] && ls -d \$dev/gpiochip* >/dev/null 2>&1; then
      for a in \$dev/i2c-*; do [ -e "\$a" ] && bus=\${a##*/i2c-}; done
      [ -n "\$bus" ] && break
    fi
    sleep 0.1; t=\$((t + 1))
  done
  rc=0
  if [ -z "\$bus" ]; then
    echo "VM: \$1: the kernel's driver did not bind the emulator"; rc=1
  else
    name=\$(cat /sys/class/i2c-dev/i2c-\$bus/name)
    case "\$name" in \$2*) ;; *) echo "VM: \$1: unexpected adapter \$name"; rc=1 ;; esac
    got=\$(/usr/sbin/i2cget -y -a \$bus 0x05 0x11)
    /usr/sbin/i2cset -y -a \$bus 0x05 0x10 0xa5 && back=\$(/usr/sbin/i2cget -y -a \$bus 0x05 0x10)
    if /usr/sbin/i2cget -y -a \$bus 0x06 0x10 >/dev/null 2>&1; then echo "VM: \$1: a read at an absent chip succeeded"; rc=1; fi
    echo "VM: \$1 under the kernel's driver as i2c-\$bus (\$name) after \$t tenths: preset 0x11 reads \$got, written 0x10 reads \$back"
    [ "\$got" = 0x5a ] && [ "\$back" = 0xa5 ] || rc=1
  fi
  kill \$emu; wait \$emu
  return \$rc
}

rc=0
case $scenario in
  hid)
    kernel_check cp2112 "CP2112 SMBus Bridge on hidraw" 50 || rc=1
    /bin/hid_vm_tests --gtest_color=no || rc=1
    if [ -x /bin/hid_read_cost_before ]; then
      for round in 1 2 3; do
        /bin/hid_read_cost_before before || rc=1
        /bin/hid_read_cost after || rc=1
      done
    else
      /bin/hid_read_cost || rc=1
    fi
    ;;
  mcp2221-kernel)
    kernel_check mcp2221 "MCP2221 usb-i2c bridge" 600 || rc=1
    ;;
esac
finish \$rc
INIT
source "$here/boot-guest.sh"
clock=()
[[ ${QLM_VM_INSTRUCTION_CLOCK:-} == 1 ]] && clock=(-icount shift=0,sleep=off)
boot_guest "$work" "$cache" 200 512 "hid vm test ($scenario)" "$version" "${clock[@]}"
