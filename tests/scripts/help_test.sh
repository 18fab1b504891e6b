#!/bin/bash
# Every script, bench command and shell test answers --help with how it is
# run, and does nothing else: exit 0, nothing on stderr and nothing made in
# the current folder, on a PATH that holds none of the tools their jobs need.
# A bash script prints the comment at its top, a Python one its usage.
# usage: help_test.sh SOURCE_DIR WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
root=$(realpath "$1") work=$2
enter_work "$work"
mkdir bin run
for tool in sed dirname cat; do ln -s "$(command -v "$tool")" bin/; done
ln -s "$(python3 -c 'import sys; print(sys.executable)')" bin/python3

# check_help START COMMAND...: the first line COMMAND --help prints starts with START.
check_help() {
  local want=$1
  shift
  (cd run && PATH=$work/bin "$@" --help >../out.txt 2>../err.txt)
  local status=$? first
  first=$(head -1 out.txt)
  [[ $status -eq 0 ]] || fail "$* --help: exit $status: $(cat err.txt)"
  [[ $first == "$want"* ]] || fail "$* --help: begins \"$first\", not \"$want\""
  [[ -s err.txt ]] && fail "$* --help: wrote to stderr: $(cat err.txt)"
  [[ -z $(ls -A run) ]] || fail "$* --help: made $(ls -A run)"
  rm -rf run && mkdir run
}

# The bash scripts, by the first line of their top comment.
for script in "$root"/scripts/{setup,test,demo,release,dialog-screenshot,editors-screenshot} "$root"/bench/run \
              "$root"/tests/*/*_test.sh "$root"/tests/*/*/*_test.sh; do
  check_help "$(sed -n '2s/^# //p' "$script")" "$script"
done

# The Python programs, by their usage line; those that draw run with Debian's
# python3, as the scripts run them.
check_help "usage: bench/compare [-h] [BUILD_DIR]" "$root/bench/compare"
check_help "usage: bench/quality [-h] [BUILD_DIR]" "$root/bench/quality"
check_help "usage: bench/endtoend [-h] [BUILD_DIR]" "$root/bench/endtoend"
check_help "usage: bench/mlt [-h] [BUILD_DIR]" "$root/bench/mlt"
check_help "usage: bench/threads [-h] [BUILD_DIR]" "$root/bench/threads"
check_help "usage: python3 -m fendrel.clip [-h]" python3 -B -m fendrel.clip
check_help "usage: python3 -m fendrel.video [-h]" python3 -B -m fendrel.video
check_help "usage: python3 -m fendrel.picture [-h]" /usr/bin/python3 -B -m fendrel.picture
check_help "usage: python3 -m fendrel.userclips [-h]" python3 -B -m fendrel.userclips
for program in scripts/demo_picture.py scripts/dialog_picture.py bench/report.py; do
  check_help "usage: $(basename "$program") [-h]" /usr/bin/python3 -B "$root/$program"
done

finish help
