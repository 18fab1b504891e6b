# answer_help ARGS...: where the first argument is -h or --help, prints the
# comment at the top of the running script (what it does and how to run it)
# and exits. Sourced by the scripts, bench/run and the shell tests, each
# before it does anything else.
answer_help() {
  [[ ${1:-} == -h || ${1:-} == --help ]] || return 0
  sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
  exit 0
}
