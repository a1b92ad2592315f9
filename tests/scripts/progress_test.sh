#!/usr/bin/env bash
# scripts/progress.sh, as the long steps of deps.sh, build-debs.sh and the
# packaging test use it: says what runs and where its output goes, shows it
# is alive while it runs, keeps the command's output in the log, says how it
# ended, and leaves nothing running. Argument: the top of the source tree.
set -uo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export QLM_PROGRESS_EVERY=1

# Runs a step with progress.sh in a process group of its own, for at most
# 60 s; sets status (124 past the deadline) and left (whether anything of the
# group, such as a ticker, was still there 5 s after it), and ends whatever is
# left.
# Arguments: where standard output and standard error go, then the step.
run() {
  local out=$1 err=$2
  shift 2
  setsid bash -c 'source "$1/scripts/progress.sh"; shift; run_with_progress "$@"' progress "$top" "$@" \
    >"$out" 2>"$err" &
  local group=$! i
  for ((i = 0; i < 600; i++)); do
    kill -0 "$group" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$group" 2>/dev/null; then
    kill -- -"$group" 2>/dev/null
    wait "$group"
    status=124
  else
    wait "$group"
    status=$?
  fi
  # A ticker's last sleep of a second may still be ending.
  left=true
  for ((i = 0; i < 50; i++)); do
    kill -0 -- -"$group" 2>/dev/null || { left=false; break; }
    sleep 0.1
  done
  kill -- -"$group" 2>/dev/null
}

# A step that lasts until it has been said alive twice (a deadline of 30 s).
cat >"$work/slow-step" <<'SH'
#!/bin/bash
echo "the step's own line"
for _ in $(seq 600); do
  [[ $(grep -c "still at it" "$1") -ge 2 ]] && exit 0
  sleep 0.05
done
exit 9
SH
chmod +x "$work/slow-step"
run "$work/screen" "$work/screen-err" "Doing the slow step" "$work/slow.log" "$work/slow-step" "$work/screen"
[[ $status -eq 0 ]] || fail "the slow step: status $status, screen: $(cat "$work/screen")"
$left && fail "the slow step's ticker outlived it"
[[ $(head -n 1 "$work/screen") == "Doing the slow step (its output goes to $work/slow.log)" ]] ||
  fail "the first line does not say what runs and where its output goes: $(head -n 1 "$work/screen")"
grep -qx "  ... still at it after 1 s" "$work/screen" || fail "never said alive: $(cat "$work/screen")"
grep -qx "  ... still at it after 2 s" "$work/screen" || fail "the seconds do not add up: $(cat "$work/screen")"
[[ $(tail -n 1 "$work/screen") =~ ^"  done in "[0-9]+" s"$ ]] ||
  fail "the last line does not say it is done: $(tail -n 1 "$work/screen")"
grep -q "the step's own line" "$work/screen" && fail "the step's output is on the screen"
grep -qx "the step's own line" "$work/slow.log" || fail "the step's output is not in its log"
[[ -s "$work/screen-err" ]] && fail "standard error of a step that passed: $(cat "$work/screen-err")"

# A step that fails: its status, the end of its log and where the rest is.
printf 'earlier line %s\n' $(seq 30) >"$work/failing.log"
run "$work/out" "$work/err" "Doing the failing step" "$work/failing.log" \
  bash -c 'echo "why it failed" >&2; exit 3'
[[ $status -eq 3 ]] || fail "the failing step: status $status"
$left && fail "the failing step's ticker outlived it"
[[ $(tail -n 1 "$work/err") == "That failed (status 3); the whole output is in $work/failing.log" ]] ||
  fail "the failure does not say its status and log: $(cat "$work/err")"
[[ $(grep -c . "$work/err") -eq 21 ]] || fail "not the log's last 20 lines: $(cat "$work/err")"
grep -qx "why it failed" "$work/err" || fail "the log's end does not hold the step's message"
grep -q "earlier line 10$" "$work/err" && fail "more than the log's end on the screen"
grep -q "done in" "$work/out" && fail "a failed step said done"

[[ $failures -eq 0 ]] && echo "progress.sh: every case passed"
exit $((failures > 0))
