#!/usr/bin/env bash
# run-panel.sh with no display: one line that says so and how to get one,
# before anything is installed or built. Argument: the top of the source tree.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Stand-ins that note being called: nothing may be installed or built.
mkdir "$work/bin"
for tool in cmake apt-get sudo dpkg-query ninja; do
  status=0
  [[ $tool == cmake ]] && status=3
  printf '#!/bin/sh\necho %s >> "%s/called"\nexit %d\n' "$tool" "$work" "$status" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" \
  bash "$1/scripts/run-panel.sh" >"$work/out" 2>"$work/err"
status=$?
[[ $status -eq 1 ]] || fail "exit status $status, wanted 1"
[[ -s "$work/out" ]] && fail "standard output: $(cat "$work/out")"
[[ $(wc -l < "$work/err") -eq 1 ]] || fail "not one line: $(cat "$work/err")"
for words in "no display" "DISPLAY is not set" "desktop" "ssh -X" "xvfb-run bash scripts/run-panel.sh"; do
  grep -qF "$words" "$work/err" || fail "the line does not say '$words': $(cat "$work/err")"
done
[[ -e "$work/called" ]] && fail "ran $(tr '\n' ' ' < "$work/called")before saying so"

# On a fresh machine xvfb-run is not there yet: the line says where it comes from.
mkdir "$work/bare"
for tool in bash dirname; do ln -s "$(type -P "$tool")" "$work/bare/$tool"; done
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/bin:$work/bare" \
  "$work/bare/bash" "$1/scripts/run-panel.sh" >/dev/null 2>"$work/err"
grep -qF "xvfb-run is in Debian's package xvfb" "$work/err" ||
  fail "without xvfb-run the line does not say how to get it: $(cat "$work/err")"
grep -qF "xvfb-run is in" <(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" \
  bash "$1/scripts/run-panel.sh" 2>&1) && command -v xvfb-run >/dev/null &&
  fail "with xvfb-run there the line still says how to get it"

# A display of either kind, or a platform chosen by hand, goes on to the
# set-up: the stand-in cmake ends the script there.
for setting in DISPLAY=:99 WAYLAND_DISPLAY=wayland-9 QT_QPA_PLATFORM=offscreen; do
  rm -f "$work/called"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$setting" PATH="$work/bin:$PATH" \
    bash "$1/scripts/run-panel.sh" >/dev/null 2>"$work/err"
  status=$?
  grep -qF "no display" "$work/err" && fail "$setting: said there is no display"
  [[ $status -eq 3 ]] && grep -qx cmake "$work/called" || fail "$setting: did not go on to the build"
done

[[ $failures -eq 0 ]] && echo "no display: every case passed"
exit $((failures > 0))
