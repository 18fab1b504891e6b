#!/bin/bash
# Runs that end part way: Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT), TERM, HUP and
# KILL, to the process group as a terminal sends them or to the runner
# alone; a filter that crashes or writes outside its frames; an input that
# shrinks under the run. Each ends with a non-zero exit and a message that
# says what became of the output, the existing output byte for byte as it
# was and no partial file left (it is marked for deletion until the last
# frame is in, so even a KILL removes it). A crash after the output is in
# place says so, and the output holds every frame.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

pattern_clip in.bgra 64x16 60 1     # 60 frames at 40 ms each through the slow filter
pattern_clip small.bgra 40x6 3 2
existing out.bgra

# start_slow INPUT OUTPUT [SECONDS]: starts the slow filter over INPUT in a
# process group of its own (job control, so that SIGINT and SIGQUIT are not
# ignored as in a plain background job), and waits until it is under way:
# its partial output exists, or with "-" a frame is out; or, given SECONDS,
# that long after the start.
start_slow() {
  local under_way=$2.partial
  [[ $2 == - ]] && under_way=out.raw
  rm -f out.raw
  set -m
  "${runner[@]}" "$program" "$plugins/bad_filter_slow.vdf" 64x16 "$1" "$2" </dev/null >out.raw 2>err.raw &
  pid=$!
  set +m
  if [[ -n ${3:-} ]]; then
    sleep "$3"
    return
  fi
  for _ in $(seq 200); do
    [[ -s $under_way ]] && break
    sleep 0.05
  done
  [[ -e $under_way ]] || fail "$1 to $2: the run did not start writing"
  sleep 0.3
}

# finish_slow WHAT: waits for the run and for Wine's server to drop its
# last handle (a moment after the exit status arrives), then reads what the
# run printed into $status, out.txt and err.txt.
finish_slow() {
  wait "$pid"
  status=$?
  for _ in $(seq 40); do
    [[ -n $(find . -name '*.partial') ]] || break
    sleep 0.05
  done
  plain_output
}

# signal | sent to | output | seconds after the start (empty: once under
# way) | the message on stderr (empty: none is possible, or, in the first
# milliseconds, it depends on the moment).
# Wine hands SIGINT on as Ctrl-C; the rest only its runner, cmake/wine-run,
# can tell of, as only it is left to (Wine ends a program on SIGQUIT with
# status 0). In the runner's first milliseconds, before Wine has set its
# handlers (it ignores SIGINT and SIGQUIT until then) or before the program
# has started, the run still ends before any output is in place.
while IFS='|' read -r signal to output after pattern; do
  [[ ${#runner[@]} -eq 0 && ($to == runner || -n $after || $pattern == wine-run*) ]] && continue
  existing out.bgra
  start_slow in.bgra "$output" "$after"
  if [[ $to == group ]]; then
    kill -"$signal" -- -"$pid"
  else
    kill -"$signal" "$pid"
  fi
  finish_slow
  what="$signal to the $to${after:+ after $after s}"
  [[ $status -ne 0 ]] || fail "$what: exit 0 after an interrupted run"
  [[ -z $pattern ]] || grep -Eq "^$pattern$" err.txt || fail "$what: message: $(cat err.txt)"
  check_kept "$what"
done <<'CASES'
INT|group|out.bgra||filterhost: interrupted \(console event 0\); no output written
QUIT|group|out.bgra||wine-run: SIGQUIT ended the program, and Wine said status [0-9]+: exit status 131 instead
TERM|group|out.bgra||wine-run: SIGTERM ended the program \(exit status 143\)
HUP|group|out.bgra||wine-run: SIGHUP ended the program \(exit status 129\)
KILL|group|out.bgra||
INT|runner|out.bgra||filterhost: interrupted \(console event 0\); no output written
QUIT|runner|out.bgra||wine-run: SIGQUIT ended the program, and Wine said status [0-9]+: exit status 131 instead
TERM|runner|out.bgra||wine-run: SIGTERM ended the program \(exit status 143\)
INT|group|-||filterhost: interrupted \(console event 0\); the output is cut short
INT|group|out.bgra|0.005|
INT|runner|out.bgra|0.005|
INT|group|out.bgra|0.02|
INT|runner|out.bgra|0.02|
QUIT|group|out.bgra|0.01|
QUIT|runner|out.bgra|0.01|
TERM|runner|out.bgra|0.005|
CASES

# An input that shrinks to fewer frames than it held when the run began.
cp in.bgra shrinking.bgra
start_slow shrinking.bgra out.bgra
truncate -s $((2 * 64 * 16 * 4)) shrinking.bgra
finish_slow
[[ $status -eq 1 ]] && grep -Eq '^filterhost: input "shrinking.bgra" ended after [0-9]+ of its 60 frames: it shrank during the run$' err.txt ||
  fail "a shrinking input: exit $status: $(cat err.txt)"
check_kept "a shrinking input"

# An input that grows under the run (what its own output would do, by
# another name) is read only up to the frames it held when it was opened.
cp in.bgra growing.bgra
start_slow growing.bgra grown.bgra
cat in.bgra >>growing.bgra
finish_slow
[[ $status -eq 0 && $(stat -c %s grown.bgra) -eq $(stat -c %s in.bgra) ]] ||
  fail "a growing input: exit $status, $(stat -c %s grown.bgra 2>&1) bytes out: $(cat err.txt)"
check_kept "a growing input"

# Filters that crash or write a row outside their frames, which lie between
# pages of no access: each stray write ends the run before any output is in
# place (a few bytes before a frame that is no whole number of pages are
# checked after each frame). library | options | size | input | message
crashed='the run crashed \(exception 0xC0000005 at [0-9A-Fa-fx]+\); no output written$'
while IFS='|' read -r library options size input pattern; do
  # shellcheck disable=SC2086
  expect_failure "$pattern" $options "$plugins/$library.vdf" "$size" "$input" out.bgra
done <<CASES
bad_filter_crash||64x16|in.bgra|$crashed
bad_filter_row_before||64x16|in.bgra|$crashed
bad_filter_row_past||64x16|in.bgra|$crashed
bad_filter_row_before||40x6|small.bgra|$crashed
bad_filter_row_past||40x6|small.bgra|the filter wrote outside its frames, at frame 1$
bad_filter_row_past|--buffer bottom-up|40x6|small.bgra|$crashed
bad_filter_row_before|--rows top-down --modulo 8|40x6|small.bgra|the filter wrote outside its frames, at frame 1$
CASES

# A crash once the output is in place (in the filter's module exit) is a
# failure, but says the output is complete, and it is.
run "$plugins/bad_filter_exit_crash.vdf" 64x16 in.bgra done.bgra
[[ $status -eq 1 ]] &&
  grep -Eq '^filterhost: the run crashed \(exception 0xC0000005 at [0-9A-Fa-fx]+\); the output was already complete and in place$' err.txt ||
  fail "a crash after the output was in place: exit $status: $(cat err.txt)"
cmp -s done.bgra in.bgra || fail "a crash after the output was in place: the output is not every frame"
check_kept "a crash after the output was in place"

finish "filterhost interrupted runs"
