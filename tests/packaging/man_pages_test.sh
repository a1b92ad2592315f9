#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) and checks both man
# pages there: installed beside the programs, formatted by groff without a
# warning, naming every option, and for the tool every command.
# Arguments: the build folder, the install prefix, the bin and man dirs.
set -uo pipefail
build=$1 prefix=$2 bindir=$3 mandir=$4
command -v groff >/dev/null || { echo "groff is not installed: skipped"; exit 77; }
source "$(dirname "$0")/staged_install.sh"
stage="$work/stage"
DESTDIR="$stage" staged_install "$build"
root="$stage$prefix"
for program in qlm6610 qlm6610-panel; do
  page="$root/$mandir/man1/$program.1"
  [[ -x "$root/$bindir/$program" ]] || fail "not installed: $bindir/$program"
  [[ -f "$page" ]] || { fail "not installed: $mandir/man1/$program.1"; continue; }
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [[ -z "$warnings" ]] || fail "$program.1: groff warns: $warnings"
  text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
  # Every option of the program's own help is on its page.
  for option in $("$root/$bindir/$program" --help | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$text" || fail "$program.1 does not mention $option"
  done
done
tool_page="$root/$mandir/man1/qlm6610.1"
# Every command of the tool's own help (the lines under "Commands:").
for command in $("$root/$bindir/qlm6610" --help | sed -n '/^Commands:$/,$ s/^  \([a-z]*\)  .*/\1/p'); do
  grep -q "^\.SS $command\$" "$tool_page" || fail "qlm6610.1 has no section for '$command'"
done
grep -q "portN.function" "$tool_page" || fail "qlm6610.1 does not list the fields of set"
grep -q "^\.SH \"\?SCENARIO FILES" "$tool_page" || fail "qlm6610.1 has no section on scenario files"
finish "man pages: every check passed"
