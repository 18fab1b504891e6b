# What the command tests of the tools share; sourced by each, after it has set
# program (the tool's .exe) and runner (an array: the command that runs a
# Windows program, empty on Windows).

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tool=$(basename "$program" .exe)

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
  local pattern=$1; shift
  run "$@"
  if [[ $status -eq 0 ]]; then
    fail "succeeded: $*"
  elif ! grep -Eq "^$tool: .*($pattern)" err.txt; then
    fail "message for: $* -- got: $(cat err.txt)"
  fi
  check_kept "$*"
}

# finish NAME: the count of failures and a non-zero exit if any, else a pass line.
finish() {
  if ((failures)); then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "all $1 checks passed"
}
