#!/usr/bin/env bash
# scripts/deps.sh and the start of scripts/run-panel.sh as a user without root
# or sudo, as root, and through sudo: a PATH of stand-ins for dpkg-query, id,
# sudo and apt-get, the rest of the tools being the real ones.
# Argument: the top of the source tree.
set -uo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Stand-ins. FAKE_MISSING lists the packages dpkg-query reports as absent,
# FAKE_UID is what id -u says, FAKE_GROUPS what id -nG says; apt-get and sudo
# note their arguments in a log. sudo -n passes when FAKE_SUDO_NOPASSWD is 1.
make_path() {  # $1: folder, $2: "with-sudo" or ""
  mkdir -p "$1"
  for tool in bash grep env dirname mktemp sleep tail true kill; do ln -s "$(type -P "$tool")" "$1/$tool"; done
  cat >"$1/dpkg-query" <<'SH'
#!/bin/bash
for p in $FAKE_MISSING; do [[ "${!#}" == "$p" ]] && exit 1; done
printf 'install ok installed'
SH
  cat >"$1/id" <<'SH'
#!/bin/bash
if [[ "$1" == -nG ]]; then echo "${FAKE_GROUPS:-users}"; else echo "$FAKE_UID"; fi
SH
  cat >"$1/apt-get" <<'SH'
#!/bin/bash
echo "apt-get $*" >>"$FAKE_LOG"
SH
  if [[ "$2" == with-sudo ]]; then
    cat >"$1/sudo" <<'SH'
#!/bin/bash
case "$1" in
  -n) [[ "${FAKE_SUDO_NOPASSWD:-0}" == 1 ]] || exit 1; shift; exec "$@" ;;
  -v) exit 0 ;;
esac
echo "sudo $1" >>"$FAKE_LOG"
exec "$@"
SH
  fi
  chmod +x "$1"/*
}
make_path "$work/no-sudo" ""
make_path "$work/sudo" with-sudo

# Runs a script of the tree with the stand-ins; sets rc, out, err, log.
# A display is set, so that run-panel.sh goes on to deps.sh wherever the test runs.
run() {  # $1: PATH folder, $2: uid, $3: missing packages, rest: script and arguments
  local path=$1 uid=$2 missing=$3
  shift 3
  : >"$work/log"
  DISPLAY=:99 TMPDIR="$work" FAKE_UID=$uid FAKE_MISSING=$missing FAKE_LOG="$work/log" PATH="$path" \
    /bin/bash "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  out=$(<"$work/out") err=$(<"$work/err") log=$(<"$work/log")
}

expected_line="Missing packages: libcli11-dev xvfb. Without root or sudo they cannot be installed from here: as root run apt-get update && apt-get install --no-install-recommends libcli11-dev xvfb (for example: su -c 'apt-get update && apt-get install --no-install-recommends libcli11-dev xvfb')"

# A user without sudo: one line naming the packages and the way, nothing run.
run "$work/no-sudo" 1000 "libcli11-dev xvfb" "$top/scripts/deps.sh"
[[ $rc -ne 0 ]] || fail "deps.sh without sudo: exit 0 although packages are missing"
[[ "$err" == "$expected_line" ]] || fail "deps.sh without sudo: standard error was: $err"
[[ -z "$out" && -z "$log" ]] || fail "deps.sh without sudo: output '$out', apt-get log '$log'"

# The test set's own packages are named the same way.
run "$work/no-sudo" 1000 "qemu-system-x86 desktop-file-utils" "$top/scripts/deps.sh" --test
[[ $rc -ne 0 && "$err" == "Missing packages: qemu-system-x86 desktop-file-utils. "* ]] ||
  fail "deps.sh --test without sudo: exit $rc, standard error: $err"

# run-panel.sh stops there too, before any build (there is no cmake on this PATH).
run "$work/no-sudo" 1000 "libcli11-dev xvfb" "$top/scripts/run-panel.sh" --trace /tmp/t.log
[[ $rc -ne 0 && "$err" == "$expected_line" ]] ||
  fail "run-panel.sh without sudo: exit $rc, standard error: $err"

# Nothing missing: silent success, with or without sudo.
run "$work/no-sudo" 1000 "" "$top/scripts/deps.sh" --test
[[ $rc -eq 0 && -z "$out$err$log" ]] || fail "deps.sh with everything there: exit $rc, '$out' '$err' '$log'"

# Root installs directly; a user with sudo installs through it.
run "$work/no-sudo" 0 "libcli11-dev" "$top/scripts/deps.sh"
[[ $rc -eq 0 && "$log" == *"apt-get "*" install -y -qq --no-install-recommends libcli11-dev"* &&
  "$log" != *sudo* ]] || fail "deps.sh as root: exit $rc, log: $log, standard error: $err"
for groups in "users sudo" "wheel" "users NOPASSWD"; do
  nopasswd=0
  [[ $groups == *NOPASSWD* ]] && nopasswd=1
  FAKE_GROUPS=$groups FAKE_SUDO_NOPASSWD=$nopasswd run "$work/sudo" 1000 "libcli11-dev" "$top/scripts/deps.sh"
  [[ $rc -eq 0 && "$log" == "sudo env"*"install -y -qq --no-install-recommends libcli11-dev" ]] ||
    fail "deps.sh through sudo ($groups): exit $rc, log: $log, standard error: $err"
  # apt's lines are in the log named on screen, not on it.
  [[ "$out" == "Installing 1 packages from Debian: libcli11-dev (its output goes to $work/qlm6610-apt."* ]] ||
    fail "deps.sh through sudo ($groups) did not name apt's log: $out"
done

# sudo installed, but the user is not in sudoers: the one line, no prompt.
FAKE_GROUPS="users audio" run "$work/sudo" 1000 "libcli11-dev xvfb" "$top/scripts/deps.sh"
[[ $rc -eq 1 && "$err" == "Missing packages: libcli11-dev xvfb. This user may not use sudo, so they cannot be installed from here: as root run apt-get update && apt-get install --no-install-recommends libcli11-dev xvfb (for example: su -c 'apt-get update && apt-get install --no-install-recommends libcli11-dev xvfb')" && -z "$log" ]] ||
  fail "deps.sh, a user not in sudoers: exit $rc, standard error: $err, log: $log"

# The packages' own build dependencies, as debian/control names them, are
# installed at the start of the test command, not in build-debs.sh.
for package in dh-python debhelper pybind11-dev; do
  run "$work/no-sudo" 0 "$package" "$top/scripts/deps.sh" --test
  [[ $rc -eq 0 && "$log" == *"install -y -qq --no-install-recommends $package" ]] ||
    fail "deps.sh --test does not install the build dependency $package: exit $rc, log: $log"
done

# Every tool a test skips without comes from a package that deps.sh --test
# installs: a fresh machine skips nothing. The table names the package of
# each tool; a skip on a tool missing from it fails here.
declare -A package_of=(
  [groff]=groff [systemd-analyze]=systemd [desktop-file-validate]=desktop-file-utils
  [appstreamcli]=appstream [promtool]=prometheus [prometheus]=prometheus [xvfb-run]=xvfb
)
while read -r tool; do
  [[ -n "${package_of[$tool]:-}" ]] || fail "a test skips without $tool, which no package of deps.sh --test is known to bring"
done < <(grep -rhoE 'command -v [a-z0-9_-]+|on_path\("[a-z0-9_-]+"\)' "$top/tests" |
  sed -E 's/command -v //; s/on_path\("([^"]+)"\)/\1/' | grep -vE '^(bash|python3|sudo|cmake)$' | sort -u)
for tool in "${!package_of[@]}"; do
  package=${package_of[$tool]}
  run "$work/no-sudo" 0 "$package" "$top/scripts/deps.sh" --test
  [[ $rc -eq 0 && "$log" == *"install -y -qq --no-install-recommends $package"* ]] ||
    fail "deps.sh --test does not install $package (for $tool): exit $rc, log: $log"
done

[[ $failures -eq 0 ]] && echo "deps.sh: every case passed"
exit $((failures > 0))
