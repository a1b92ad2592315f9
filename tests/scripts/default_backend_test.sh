#!/usr/bin/env bash
# The simulated module is run-panel.sh's default; only naming the adapter
# changes it. Arguments: the top of the source tree, the built panel.
set -uo pipefail
source "$1/scripts/default-backend.sh"
panel=$2
failures=0

check() {  # $1: the panel's expected arguments, rest: the script's arguments
  local expected=$1
  shift
  panel_args_with_default_backend "$panel" "$@"
  if [[ "${panel_args[*]}" != "$expected" ]]; then
    echo "FAIL: for '$*' the panel got '${panel_args[*]}', expected '$expected'"
    failures=$((failures + 1))
  fi
}

check "--simulate"
check "--simulate --trace /tmp/t.log" --trace /tmp/t.log
check "--simulate --trace=/tmp/t.log" --trace=/tmp/t.log
check "--simulate --help" --help
check "--simulate --trace t.log" --simulate --trace t.log
check "--bus 3" --bus 3
check "--trace t.log --bus=/dev/i2c-3" --trace t.log --bus=/dev/i2c-3
check "--first-bridge --trace t.log" --first-bridge --trace t.log
check "--hid --trace t.log" --hid --trace t.log
# Every option the panel says names the adapter keeps the line as it is.
for option in $("$panel" --adapter-options); do
  check "$option 3 --trace t.log" "$option" 3 --trace t.log
  check "--trace t.log $option=3" --trace t.log "$option=3"
done

[[ $failures -eq 0 ]] && echo "default backend: every case passed"
exit $((failures > 0))
