#!/usr/bin/env bash
# `cmake --install BUILD --prefix DIR` keeps every file below DIR: the udev
# rules in DIR/lib/udev/rules.d, and a systemd unit that starts DIR's tool.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
outside=$(grep -- '-- \(Installing\|Up-to-date\): ' "$prefix.log" | sed 's/^-- [A-Za-z-]*: //' | grep -v "^$prefix/" || true)
rm -f "$prefix.log"
failures=0
if [[ -n $outside ]]; then
  echo "written outside the prefix: $outside"
  failures=1
fi
for rule in 70-qlm6610-usb-i2c.rules 71-qlm6610-hid-bridges.rules; do
  [[ -f $prefix/lib/udev/rules.d/$rule ]] || { echo "missing: lib/udev/rules.d/$rule"; failures=1; }
done
unit=$prefix/lib/systemd/system/qlm6610-exporter.service
if ! grep -qx "ExecStart=$prefix/bin/qlm6610 serve \$QLM6610_SERVE_ARGS" "$unit"; then
  echo "the unit does not start the prefix's tool: $(grep ExecStart "$unit" || echo no unit)"
  failures=1
fi
[[ $failures -eq 0 ]] && echo "install prefix: every file below it"
exit $failures
