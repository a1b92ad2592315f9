#!/usr/bin/env bash
# Boots Debian's kernel under qemu (TCG) with an initramfs of static busybox,
# i2c-dev and i2c-stub, Debian's i2cget/i2cset, the given static programs and
# the command-line tool (with its shared libraries), runs them against the
# stub's /dev/i2c-N and reports their output. Fails (never skips) when
# anything needed is missing or the VM does not come up.
# Usage: run-vm-test.sh KERNEL_CACHE WORK_DIR TEST_PROGRAM COST_PROGRAM TOOL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?}; work=${2:?}; tests=${3:?}; cost=${4:?}; cli_tool=${5:?}

fail() { echo "vm test: $*" >&2; exit 1; }
PATH=$PATH:/usr/sbin:/sbin
for tool in qemu-system-x86_64 cpio depmod modprobe xz i2cget i2cset; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/deps.sh --test"
done
[[ -x /bin/busybox ]] ||
  fail "/bin/busybox is missing: run scripts/deps.sh --test (busybox-static)"
file_is_static() { ! ldd "$1" >/dev/null 2>&1; }
for program in "$tests" "$cost"; do
  [[ -x $program ]] || fail "$program is not built"
  file_is_static "$program" || fail "$program must be linked statically"
done
[[ -x $cli_tool ]] || fail "$cli_tool is not built"

version=$("$here/fetch-kernel.sh" "$cache") || fail "cannot get Debian's kernel"

# Chips: 0x03 (the lowest address i2c-stub takes), 0x05 (the byte tests and
# the read cycle), 0x06 (for a kernel driver to bind to) and 0x0b (the SMBus
# target of the word operations).
chips=0x03,0x05,0x06,0x0b

source "$here/guest-root.sh"
root=$work/root
guest_root "$root" sh mount mkdir cat echo dd printf ls grep sed poweroff insmod sleep tr head cut
cp "$cache"/modules/*.ko "$cache/modules/order" "$root/modules/"
# Debian's i2c-tools with the shared libraries they need.
for tool in i2cget i2cset; do copy_with_libraries "$root" "$(command -v "$tool")" "/usr/sbin/$tool"; done
cp "$tests" "$root/bin/linux_i2c_vm_tests"
cp "$cost" "$root/bin/linux_i2c_read_cost"
# The tool as it is installed, without its debugging symbols (a smaller
# initramfs boots sooner), with its shared libraries.
copy_with_libraries "$root" "$cli_tool" /bin/qlm6610
strip "$root/bin/qlm6610"

write_guest_init "$root" <<INIT
mount -t tracefs tracefs /sys/kernel/tracing
load_stub_bus $chips
echo "VM: kernel \$(cat /proc/sys/kernel/osrelease), i2c-stub on /dev/\$bus, chips $chips"
QLM_VM_TOOL=/bin/qlm6610 QLM_VM_BUS=/dev/\$bus QLM_VM_CHIP=0x05 QLM_VM_LOW_CHIP=0x03 QLM_VM_ABSENT=0x04 QLM_VM_DRIVER_CHIP=0x06 \\
  /bin/linux_i2c_vm_tests --gtest_color=no
rc=\$?
/bin/linux_i2c_read_cost /dev/\$bus 0x05 || rc=1
finish \$rc
INIT
source "$here/boot-guest.sh"
boot_guest "$work" "$cache" 100 256 "vm test" "$version"
