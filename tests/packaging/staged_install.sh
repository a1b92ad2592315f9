# Sourced by the packaging tests that install the build: a private folder
# removed on exit ($work), fail() and the count of failures, an install whose
# log stays inside that folder, and the test's last line and exit status.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
install_log="$work/install.log"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# staged_install ARGS...: `cmake --install ARGS...`, its output in $install_log;
# on failure the log is shown and the test ends.
staged_install() {
  cmake --install "$@" >"$install_log" 2>&1 || { cat "$install_log"; exit 1; }
}

# finish WHAT: says that every check of WHAT passed, or exits 1.
finish() {
  [[ $failures -eq 0 ]] && echo "$1"
  exit $((failures > 0))
}
