#!/usr/bin/env bash
# Boots Debian's kernel under qemu (TCG) with i2c-dev and i2c-stub, Debian's
# Python and i2c-tools and the Python package as built, places a known byte in
# every register the read cycle reads with i2cset, and checks with
# python_stub_check.py that the package reads exactly those and that its set
# reaches the stub. Fails (never skips) when anything is missing.
# Usage: run-python-vm-test.sh KERNEL_CACHE WORK_DIR PACKAGE_DIR PYTHON
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?}; work=${2:?}; package=${3:?}; python=${4:?}

fail() { echo "python vm test: $*" >&2; exit 1; }
PATH=$PATH:/usr/sbin:/sbin
for tool in qemu-system-x86_64 cpio i2cget i2cset; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/deps.sh --test"
done
[[ -x /bin/busybox ]] || fail "/bin/busybox is missing: run scripts/deps.sh --test (busybox-static)"
[[ -d $package/qlm6610 ]] || fail "the Python package is not built in $package"
python=$(realpath "$python")
version=$("$here/fetch-kernel.sh" "$cache") || fail "cannot get Debian's kernel"
chip=0x05

source "$here/guest-root.sh"
root=$work/root
guest_root "$root" sh mount cat echo dd printf poweroff insmod
mkdir -p "$root/check"
cp "$cache"/modules/*.ko "$cache/modules/order" "$root/modules/"
for tool in i2cget i2cset; do copy_with_libraries "$root" "$(command -v "$tool")" "/usr/sbin/$tool"; done
# Debian's Python with its standard library, less what the check never imports.
copy_with_libraries "$root" "$python" /usr/bin/python3
stdlib=$("$python" -c 'import sysconfig; print(sysconfig.get_path("stdlib"))')
mkdir -p "$root$stdlib"
tar -C "$stdlib" --exclude=./test --exclude=./idlelib --exclude=./tkinter --exclude=./ensurepip \
  --exclude=./lib2to3 --exclude=./pydoc_data --exclude=./turtledemo --exclude='./config-*' \
  --exclude=./site-packages --exclude=./dist-packages -cf - . | tar -C "$root$stdlib" -xf -
# The package as built, with the shared libraries its extension links.
cp -r "$package/qlm6610" "$root/check/"
for so in "$root"/check/qlm6610/*.so; do copy_libraries "$root" "$so"; done
cp "$here/python_stub_check.py" "$root/check/"

write_guest_init "$root" <<INIT
export PYTHONPATH=/check PYTHONDONTWRITEBYTECODE=1 HOME=/tmp
load_stub_bus $chip
# A byte of its own at every register byte the read cycle reads: registers
# 0 to 15 of each port index (python_stub_check.py knows the rule).
r=0
while [ \$r -lt 128 ]; do
  /usr/sbin/i2cset -y -a \${bus#i2c-} $chip \$r \$(( (r * 7 + 3) & 255 )) || { echo "VM: i2cset \$r failed"; finish 1; }
  r=\$((r + 1))
done
python3 /check/python_stub_check.py /dev/\$bus $chip
finish \$?
INIT
source "$here/boot-guest.sh"
boot_guest "$work" "$cache" 150 512 "python vm test" "$version"
