# shellcheck shell=bash
# run_with_progress WHAT LOG COMMAND...: runs COMMAND with its output appended
# to LOG. Says what it is doing and where the output goes, then every 15 s that
# it is still at it, and at the end how long it took; when it fails, the last
# 20 lines of LOG and where the rest is, and its status. Sourced by the
# scripts whose steps take minutes. QLM_PROGRESS_EVERY=S says it every S
# seconds instead (its test does not wait 15 s for the first word).
run_with_progress() {
  local what=$1 log=$2
  shift 2
  echo "$what (its output goes to $log)"
  local seconds=$SECONDS
  # The ticker only speaks; the command's own time is not cut into ticks. Its
  # sleep holds none of our output open, so a pipe reading us ends with us.
  local every=${QLM_PROGRESS_EVERY:-15}
  (
    ticks=0
    while sleep "$every" </dev/null >/dev/null 2>&1; do
      ticks=$((ticks + every))
      echo "  ... still at it after $ticks s"
    done
  ) &
  local ticker=$! status=0
  "$@" >>"$log" 2>&1 || status=$?
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null || true
  if [[ $status -ne 0 ]]; then
    tail -n 20 "$log" >&2
    echo "That failed (status $status); the whole output is in $log" >&2
    return "$status"
  fi
  echo "  done in $((SECONDS - seconds)) s"
}
