# Sourced by the VM test scripts: boots Debian's kernel under qemu (TCG) with
# the initramfs in WORK and reads the guest's verdict. The guest's init writes
# its log to the second serial port and ends with "VM: exit N", then leaves
# through isa-debug-exit. The calling script defines fail().
#
# boot_guest WORK CACHE SECONDS MEMORY_MB WHAT VERSION [QEMU_OPTION...]
#   WHAT names the tests in the messages ("vm test", "hid vm test (hid)");
#   the QEMU_OPTIONs come last (a later -cpu replaces the default).
boot_guest() {
  local work=$1 cache=$2 seconds=$3 memory=$4 what=$5 version=$6
  shift 6
  (cd "$work/root" && find . | cpio -o -H newc --quiet) > "$work/initramfs.cpio"
  rm -f "$work/console.log" "$work/result.txt"
  local qemu_rc
  set +e
  timeout "$seconds" qemu-system-x86_64 -machine pc,accel=tcg -cpu max -m "$memory" -smp 1 \
    -kernel "$cache/vmlinux" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 panic=-1 quiet" -display none -monitor none -nic none -no-reboot \
    -serial "file:$work/console.log" -serial "file:$work/result.txt" \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 "$@"
  qemu_rc=$?
  set -e
  tr -d '\r' < "$work/result.txt" 2>/dev/null || true
  # qemu's own start-up errors exit 1 too, the code of a guest that wrote 0:
  # the guest's last word decides.
  local guest_done=0
  tr -d '\r' < "$work/result.txt" 2>/dev/null | grep -qx 'VM: exit 0' && guest_done=1
  [[ $qemu_rc == 1 && $guest_done == 0 ]] && qemu_rc=no-report
  case $qemu_rc in
    1) echo "$what: passed (kernel $version)" ;;
    3) fail "the tests failed inside the VM (see above)" ;;
    124) echo "--- kernel console:"; tr -d '\r' < "$work/console.log" | tail -n 30
         fail "the VM did not finish within $seconds s" ;;
    *) echo "--- kernel console:"; tr -d '\r' < "$work/console.log" | tail -n 30
       fail "qemu ended with status $qemu_rc (no-report: the guest never said it finished): the VM did not start or its init failed" ;;
  esac
}
