# Sourced by the VM test scripts: the guest's initramfs tree and the start of
# its init, the same for every guest.
#
# guest_root ROOT APPLET...
#   A fresh tree in ROOT with static busybox as /bin/busybox and a link for
#   each APPLET, and the folders the init mounts on.
# copy_libraries ROOT FILE
#   The shared libraries a program or library needs (none for a static
#   one), at the paths the host has them.
# copy_with_libraries ROOT PROGRAM DEST
#   PROGRAM at ROOT/DEST, and its shared libraries.
# write_guest_init ROOT < BODY
#   ROOT/init: PATH, /proc, /sys and /dev mounted, everything said from then
#   on on the second serial port (the host reads it back), finish CODE (says
#   "VM: exit CODE", then leaves through isa-debug-exit: qemu exits with
#   (code << 1) | 1), load_stub_bus CHIPS (the modules of /modules/order in
#   turn, i2c-stub with chip_addr=CHIPS; then `bus` is the stub's i2c-dev
#   name, i2c-N), then BODY as given, which ends with finish.
guest_root() {
  local root=$1 applet
  shift
  rm -rf "$root"
  mkdir -p "$root"/{bin,sbin,usr/sbin,usr/bin,proc,sys,dev,tmp,modules,etc}
  cp /bin/busybox "$root/bin/busybox"
  for applet in "$@"; do ln -s busybox "$root/bin/$applet"; done
}

copy_libraries() {
  local root=$1 file=$2 lib
  for lib in $(ldd "$file" 2>/dev/null | grep -o '/[^ ]*' || true); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}

copy_with_libraries() {
  local root=$1 program=$2 dest=$3
  mkdir -p "$root$(dirname "$dest")"
  cp "$program" "$root$dest"
  copy_libraries "$root" "$program"
}

write_guest_init() {
  local root=$1
  {
    cat <<'HEAD'
#!/bin/sh
export PATH=/bin:/sbin:/usr/sbin:/usr/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
exec >/dev/ttyS1 2>&1
finish() {
  echo "VM: exit $1"
  if [ "$1" = 0 ]; then printf '\000'; else printf '\001'; fi |
    dd of=/dev/port bs=1 seek=244 count=1 conv=notrunc 2>/dev/null
  poweroff -f
}
load_stub_bus() {
  for m in $(cat /modules/order); do
    if [ $m = i2c-stub.ko ]; then insmod /modules/$m chip_addr=$1; else insmod /modules/$m; fi ||
      { echo "VM: cannot load $m"; finish 1; }
  done
  bus=
  for d in /sys/class/i2c-dev/i2c-*; do
    [ "$(cat $d/name)" = "SMBus stub driver" ] && bus=${d##*/}
  done
  [ -n "$bus" ] || { echo "VM: no i2c-stub bus"; finish 1; }
}
HEAD
    cat
  } > "$root/init"
  chmod +x "$root/init"
}
