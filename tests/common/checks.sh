# What the shell tests share; each sources it before anything else. A test
# run with --help prints the comment at its top (how it is run) and exits.
# Sets -u and pipefail but not -e: a test goes on past a failed check, so
# that one run reports them all. Puts the project's Python package on
# PYTHONPATH for the clips.
set -uo pipefail
checks_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$checks_root/scripts/help.bash"
answer_help "$@"
export PYTHONPATH=$checks_root/python${PYTHONPATH:+:$PYTHONPATH}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# finish NAME: the count of failures and a non-zero exit if any, else a pass line.
finish() {
  if ((failures)); then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "all $1 checks passed"
}

# skip REASON: ends the test as skipped (ctest's SKIP_RETURN_CODE).
skip() {
  echo "SKIPPED: $*"
  exit 77
}

# enter_work FOLDER: makes FOLDER afresh, empty, and the current folder.
enter_work() {
  rm -rf "$1" && mkdir -p "$1" && cd "$1" || exit 1
}

# testsrc2_clip FILE WIDTHxHEIGHT [FRAMES]: FRAMES (default 3) interlaced
# frames of FFmpeg's moving testsrc2, any size (odd ones too).
testsrc2_clip() {
  python3 -B -m fendrel.clip testsrc2 "$1" "$2" "${3:-3}" || fail "cannot make the clip $1 ($2)"
}

# pattern_clip FILE WIDTHxHEIGHT FRAMES SEED: interlaced frames of a pattern
# with smooth parts, a moving bar and noise from SEED, made without FFmpeg.
pattern_clip() {
  python3 -B -m fendrel.clip pattern "$1" "$2" "$3" --seed "$4" || fail "cannot make the clip $1 ($2)"
}

# run_melt OUTPUT ARGS...: melt ARGS..., whose consumer writes OUTPUT, with
# what went wrong in melt.txt; status 0 where melt exits 0 having written
# OUTPUT. Where Debian 12's melt exits 0 having written nothing (its start-up
# race), it is run again with a note, at most three times in all, as
# fendrel.testing.melt says; any other outcome is melt's own, its status given back.
run_melt() {
  python3 -B -m fendrel.testing.melt "$@" 2>melt.txt
}

# same_as_plain OUTPUT WIDTHxHEIGHT INPUT [PLAINFRAMES OPTIONS...]: OUTPUT is
# byte for byte what $plainframes (the plain kernel) makes of INPUT; a
# failure (and status 1) where it is not.
same_as_plain() {
  local out=$1 size=$2 in=$3
  shift 3
  if ! "$plainframes" "$@" "$size" "$in" "$out.expected"; then
    fail "plainframes $* $size $in"
    return 1
  elif ! cmp -s "$out" "$out.expected"; then
    fail "$out ($size, plainframes $*) differs: $(cmp "$out" "$out.expected" 2>&1 | head -1)"
    return 1
  fi
}

# The command tests of the tools set program (the tool's .exe) and runner (an
# array: the command that runs a Windows program, empty on Windows).

# program_bits: 32 or 64, as the program's PE machine field says.
program_bits() {
  local pe_offset
  pe_offset=$(od -An -tu4 -j60 -N4 "$program")
  if [[ $(od -An -tx2 -j$((pe_offset + 4)) -N2 "$program") == *14c ]]; then
    echo 32
  else
    echo 64
  fi
}

# run ARGS...: runs the program, leaving its stdout in out.txt, stderr in
# err.txt (Windows line ends made plain) and its exit code in $status.
run() {
  "${runner[@]}" "$program" "$@" </dev/null >out.raw 2>err.raw
  status=$?
  plain_output
}

plain_output() {
  tr -d '\r' <out.raw >out.txt
  tr -d '\r' <err.raw >err.txt
}

# existing FILE: makes FILE with bytes of its own and remembers them, as an
# output that a failed run must leave as it was.
declare -A existing_sum=()
existing() {
  head -c 1000 /dev/urandom >"$1"
  existing_sum[$1]=$(sha256sum <"$1")
}

# check_kept WHAT: every file made by existing still holds its bytes, and no
# partial output is left anywhere under the current folder.
check_kept() {
  local file
  for file in "${!existing_sum[@]}"; do
    [[ -f $file && "$(sha256sum <"$file")" == "${existing_sum[$file]}" ]] ||
      fail "$1: the existing $file was changed or removed"
  done
  local left
  left=$(find . -type f \( -name '*.partial' -o -name 'fdh*.tmp' \) | head -3)
  [[ -z $left ]] || fail "$1: left behind: $left"
}

# expect_failure PATTERN ARGS...: the run exits non-zero with a one-line
# message "TOOL: ..." matching PATTERN (an extended regular expression), and
# check_kept holds.
expect_failure() {
  local pattern=$1 tool
  shift
  tool=$(basename "$program" .exe)
  run "$@"
  if [[ $status -eq 0 ]]; then
    fail "succeeded: $*"
  elif ! grep -Eq "^$tool: .*($pattern)" err.txt; then
    fail "message for: $* -- got: $(cat err.txt)"
  fi
  check_kept "$*"
}
