#!/usr/bin/env bash
# `cmake --install BUILD --prefix DIR` keeps every file below DIR: the udev
# rules in DIR/lib/udev/rules.d, a systemd unit that starts DIR's tool, and
# the serve program in DIR/libexec/qlm6610, which the installed tool's
# `serve` finds and runs.
set -euo pipefail
build=$1
source "$(dirname "$0")/staged_install.sh"
prefix="$work/prefix"
staged_install "$build" --prefix "$prefix"
outside=$(grep -- '-- \(Installing\|Up-to-date\): ' "$install_log" | sed 's/^-- [A-Za-z-]*: //' | grep -v "^$prefix/" || true)
[[ -z $outside ]] || fail "written outside the prefix: $outside"
for rule in 70-qlm6610-usb-i2c.rules 71-qlm6610-hid-bridges.rules; do
  [[ -f $prefix/lib/udev/rules.d/$rule ]] || fail "missing: lib/udev/rules.d/$rule"
done
unit=$prefix/lib/systemd/system/qlm6610-exporter.service
if ! grep -qx "ExecStart=$prefix/bin/qlm6610 serve \$QLM6610_SERVE_ARGS" "$unit"; then
  fail "the unit does not start the prefix's tool: $(grep ExecStart "$unit" || echo no unit)"
fi
serve_program=$prefix/libexec/qlm6610/qlm6610-serve
if [[ ! -x $serve_program ]]; then
  fail "missing: libexec/qlm6610/qlm6610-serve"
else
  # The installed tool serves through it: its first line names the port.
  log=$work/serve.log
  "$prefix/bin/qlm6610" --simulate serve --listen 127.0.0.1:0 > "$log" 2>&1 &
  serve_pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on http://127.0.0.1:' "$log" && break
    kill -0 "$serve_pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q 'listening on http://127.0.0.1:' "$log" ||
    fail "the installed tool's serve did not start: $(cat "$log")"
  kill "$serve_pid" 2>/dev/null || true
  wait "$serve_pid" 2>/dev/null || true
fi
finish "install prefix: every file below it"
