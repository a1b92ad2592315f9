#!/usr/bin/env bash
# Checks a systemd unit with systemd-analyze: verify must say nothing at all
# (an unknown or misspelt key is only a warning there), and the offline
# security review must rate its exposure at most MAX_EXPOSURE. The unit's
# ExecStart program is replaced by PROGRAM, since verify wants it to exist.
# Exit 77 (skipped) without systemd-analyze.
#   verify-systemd-unit.sh UNIT PROGRAM [MAX_EXPOSURE]
set -euo pipefail
unit=$1 program=$2 max_exposure=${3:-2.0}
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/$(basename "$unit")"
sed -E "s|^ExecStart=[^ ]+|ExecStart=$program|" "$unit" >"$copy"

if ! out=$(systemd-analyze verify "$copy" 2>&1) || [[ -n "$out" ]]; then
  echo "systemd-analyze verify $unit:"
  echo "$out"
  exit 1
fi

if review=$(systemd-analyze security --offline=yes --no-pager "$copy" 2>&1); then
  level=$(sed -nE 's/.*Overall exposure level for [^:]+: ([0-9.]+).*/\1/p' <<<"$review")
  echo "exposure level $level"
  if [[ -z "$level" ]] || ! awk -v l="$level" -v m="$max_exposure" 'BEGIN { exit !(l <= m) }'; then
    echo "$review"
    exit 1
  fi
else
  echo "(no offline security review in this systemd)"
fi
