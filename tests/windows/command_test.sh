# What the command tests of the tools share; sourced by each, after it has set
# program (the tool's .exe) and runner (an array: the command that runs a
# Windows program, empty on Windows).

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run ARGS...: runs the program, leaving its stdout in out.txt, stderr in
# err.txt (Windows line ends made plain) and its exit code in $status.
run() {
  "${runner[@]}" "$program" "$@" >out.raw 2>err.raw
  status=$?
  tr -d '\r' <out.raw >out.txt
  tr -d '\r' <err.raw >err.txt
}

# finish NAME: the count of failures and a non-zero exit if any, else a pass line.
finish() {
  if ((failures)); then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "all $1 checks passed"
}
