#!/bin/bash
# cmake/wine-test's rule, with a stand-in for wine-run: a death by a signal is
# counted as a pass only after the line that says every test passed; every
# other status is passed on.
#
#   wine_test_runner_test.sh PATH/TO/cmake/wine-test
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/wine-test"
# The stand-in prints its first argument (when not empty) and then ends as
# its second says: a number exits with it, "segv" dies of SIGSEGV.
cat >"$work/wine-run" <<'STANDIN'
#!/bin/bash
[ -n "$1" ] && printf '%s\r\n' "$1"  # as a Windows program ends its lines
if [ "$2" = segv ]; then kill -SEGV $$; fi
exit "$2"
STANDIN
chmod +x "$work/wine-test" "$work/wine-run"

check() {  # expected-status printed-line how-it-ends
    "$work/wine-test" "$2" "$3" >"$work/out" 2>"$work/err"
    local status=$?
    if [ "$status" -ne "$1" ]; then
        fail "printed \"$2\", ended by \"$3\": status $status, expected $1"
    fi
    if [ -n "$2" ] && ! grep -qxF -- "$2"$'\r' "$work/out"; then
        fail "printed \"$2\", ended by \"$3\": the output was not passed on"
    fi
}
check 0 'fendrel-test-main: exit 0' segv   # Wine's teardown after a passing run
check 0 'fendrel-test-main: exit 0' 0
check 139 '' segv                           # a crash before the tests ended
check 139 '[  PASSED  ] 3 tests.' segv       # gtest's own line is not enough
check 139 'fendrel-test-main: exit 1' segv  # tests failed, then the crash
check 1 'fendrel-test-main: exit 1' 1
check 3 'fendrel-test-main: exit 0' 3       # a status that is not a signal
check 139 'fendrel-test-main: exit 0 and more' segv
finish wine-test
