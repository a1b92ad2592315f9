#!/usr/bin/env bash
# Puts Debian's current amd64 kernel into CACHE (once): the uncompressed
# vmlinux that qemu boots directly (PVH entry, about 3 s faster under TCG than
# the compressed image) and the module tree. The package is unpacked, never
# installed. Prints the kernel version.
# CACHE/modules holds the .ko files the bench loads and their load order.
# Usage: fetch-kernel.sh CACHE_DIR [MODULE...]; one cache folder per module set.
set -euo pipefail
# depmod and modprobe live in /usr/sbin, which is not on a normal user's PATH.
PATH=$PATH:/usr/sbin:/sbin
cache=${1:?usage: fetch-kernel.sh CACHE_DIR [MODULE...]}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
shift

# By default i2c-dev and i2c-stub for the bus; at24, a driver to bind to an address.
modules=(i2c-dev i2c-stub at24)
[[ $# -gt 0 ]] && modules=("$@")
cached() {
  [[ -s $cache/version && -s $cache/vmlinux && -s $cache/modules/order ]] || return 1
  local m
  for m in "${modules[@]}"; do grep -qx "$m.ko" "$cache/modules/order" || return 1; done
}
if cached; then
  cat "$cache/version"
  exit 0
fi

apt_get=(apt-get -o APT::Sandbox::User=root -o DPkg::Lock::Timeout=300)
resolve() { apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n1; }
package=$(resolve)
if [[ -z $package ]]; then
  "${apt_get[@]}" update -qq >&2
  package=$(resolve)
fi
[[ -n $package ]] || { echo "fetch-kernel: cannot resolve the package behind linux-image-amd64" >&2; exit 1; }

work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && "${apt_get[@]}" download -qq "$package" >&2); then
  "${apt_get[@]}" update -qq >&2
  (cd "$work" && "${apt_get[@]}" download -qq "$package" >&2)
fi
dpkg-deb -x "$work"/"$package"_*.deb "$work/root"
version=${package#linux-image-}
vmlinuz="$work/root/boot/vmlinuz-$version"
[[ -f $vmlinuz ]] || { echo "fetch-kernel: $vmlinuz missing from $package" >&2; exit 1; }

# The bzImage payload is xz: decompress from its magic to get the ELF vmlinux.
offset=$(LC_ALL=C grep -obUaP '\xFD7zXZ\x00' "$vmlinuz" | head -n1 | cut -d: -f1 || true)
[[ -n $offset ]] || { echo "fetch-kernel: no xz payload in $vmlinuz" >&2; exit 1; }
tail -c +"$((offset + 1))" "$vmlinuz" | xz -dc 2>/dev/null > "$work/vmlinux" || true
head -c 4 "$work/vmlinux" | grep -q $'\x7fELF' || { echo "fetch-kernel: vmlinux is not ELF" >&2; exit 1; }

# Keep only the modules the bench loads, in load order (i2c-core is built in).
depmod -b "$work/root" "$version"
rm -rf "$cache/modules"
mkdir -p "$cache/modules"
: > "$cache/modules/order"
for module in "${modules[@]}"; do
  modprobe -d "$work/root" -S "$version" --show-depends "$module" | while read -r verb file _; do
    [[ $verb == insmod ]] || continue
    name=$(basename "$file")
    case $name in
      *.ko.xz) xz -dc "$file" > "$cache/modules/${name%.xz}"; name=${name%.xz} ;;
      *) cp "$file" "$cache/modules/$name" ;;
    esac
    grep -qx "$name" "$cache/modules/order" || echo "$name" >> "$cache/modules/order"
  done
done
mv "$work/vmlinux" "$cache/vmlinux"
echo "$version" > "$cache/version"
echo "$version"
