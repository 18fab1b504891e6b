#!/bin/bash
# Runs that end part way: Ctrl-C (SIGINT to the process group, as a terminal
# sends it), TERM, HUP and KILL, and a crash in the filter's run proc. Each
# ends with a non-zero exit, the existing output byte for byte as it was and
# no partial file left (it is marked for deletion until the last frame is in,
# so even a KILL removes it).
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

pattern_clip in.bgra 64x16 60 1     # 60 frames at 40 ms each through the slow filter
existing out.bgra

# signal | message on stderr (empty: none is possible)
while IFS='|' read -r signal pattern; do
  setsid "${runner[@]}" "$program" "$plugins/bad_filter_slow.vdf" 64x16 in.bgra out.bgra \
    </dev/null >out.raw 2>err.raw &
  pid=$!
  # Wait for the run to be under way: its partial output exists.
  for _ in $(seq 200); do
    [[ -f out.bgra.partial ]] && break
    sleep 0.05
  done
  [[ -f out.bgra.partial ]] || fail "$signal: the run did not start writing"
  sleep 0.3
  kill -"$signal" -- -"$pid"
  wait "$pid"
  status=$?
  plain_output
  [[ $status -ne 0 ]] || fail "$signal: exit 0 after an interrupted run"
  [[ -z $pattern ]] || grep -Eq "^filterhost: .*($pattern)" err.txt || fail "$signal: message: $(cat err.txt)"
  # The last handle goes when Wine's server sees the process end.
  for _ in $(seq 40); do
    [[ -f out.bgra.partial ]] || break
    sleep 0.05
  done
  check_kept "$signal"
done <<'CASES'
INT|interrupted \(console event 0\); no output written
TERM|
HUP|
KILL|
CASES

expect_failure 'the run crashed \(exception 0xC0000005 at .*\); no output written' \
  "$plugins/bad_filter_crash.vdf" 64x16 in.bgra out.bgra

finish "filterhost interrupted runs"
