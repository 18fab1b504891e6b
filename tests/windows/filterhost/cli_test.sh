#!/bin/bash
# filterhost.exe as a user runs it: the texts it shows, replayed Config lines,
# the frames it writes (the plain kernel's, as VirtualDub would make them),
# and a plain error with a non-zero exit for each bad argument.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
need_plainframes

pattern_clip in.bgra 40x6 3 1

# --- Normal runs -------------------------------------------------------------

run "$filter" 40x6 in.bgra default.bgra
[[ $status -eq 0 ]] || fail "default run exited $status: $(cat err.txt)"
grep -q "^list text: *Deinterlace 'Fendrel' version 2.2 ( threshold - 150 )$" out.txt ||
  fail "default list text: $(cat out.txt)"
grep -q '^script line: Config(150)$' out.txt || fail "default script line: $(cat out.txt)"
grep -q '^input: *3 frames of 40x6$' out.txt || fail "no frame count before the run: $(cat out.txt)"
grep -q '^frames: *3 of 40x6 in .* frames per second$' out.txt || fail "no frame count after the run: $(cat out.txt)"
same_as_plain default.bgra 40x6 in.bgra

run --config "Config(-20)" "$filter" 40x6 in.bgra negative.bgra
[[ $status -eq 0 ]] || fail "Config(-20) exited $status: $(cat err.txt)"
grep -q "( threshold - -20 )$" out.txt || fail "Config(-20) list text: $(cat out.txt)"
grep -q '^script line: Config(-20)$' out.txt || fail "Config(-20) script line: $(cat out.txt)"
same_as_plain negative.bgra 40x6 in.bgra --threshold -20

# The benchmark gives the same frames. The copy and the filter take turns to
# run first, so with an even count of runs the copy runs last on some frame:
# the output must still be the filter's.
for repeat in 2 3; do
  run --bench --repeat $repeat --config " Config( -20 ) ;" "$filter" 40x6 in.bgra bench.bgra
  [[ $status -eq 0 ]] && cmp -s bench.bgra negative.bgra || fail "--bench --repeat $repeat changed the output"
done
grep -Eq '^bench: +filter [0-9.]+ ms/frame, copy [0-9.]+ ms/frame, ratio filter/copy [0-9.]+' out.txt ||
  fail "--bench report: $(cat out.txt)"
grep -Eq '^bench best: +filter [0-9.]+ ms/frame, copy [0-9.]+ ms/frame, ratio filter/copy [0-9.]+' out.txt ||
  fail "--bench best report: $(cat out.txt)"
run --bench --repeat 2 --bench-format json "$filter" 40x6 in.bgra bench.bgra
[[ $status -eq 0 ]] && python3 -B "$here/bench_report.py" out.txt 40 6 3 2 ||
  fail "--bench-format json: $(cat out.txt err.txt)"
grep -q '^bench' out.txt && fail "--bench-format json also printed the text report"

# The ends of the 32-bit range are accepted and written back in full; the last
# of several lines wins.
for n in 2147483647 -2147483648; do
  run --config "Config(7)" --config "Config($n)" "$filter" 40x6 in.bgra edge.bgra
  [[ $status -eq 0 ]] && grep -q "^script line: Config($n)$" out.txt || fail "Config($n): $(cat out.txt err.txt)"
done

# --- Bad arguments: a plain message, a non-zero exit, and an existing output kept

: >empty.bgra
head -c 500 in.bgra >short.bgra
mkdir -p folder.bgra
existing kept.bgra

expect_failure "cannot open input" "$filter" 40x6 missing.bgra kept.bgra
expect_failure "folder" "$filter" 40x6 folder.bgra kept.bgra
expect_failure "is empty" "$filter" 40x6 empty.bgra kept.bgra
expect_failure "not a whole number of 40x6 frames" "$filter" 40x6 short.bgra kept.bgra
expect_failure "not a whole number of 40x5 frames" "$filter" 40x5 in.bgra kept.bgra
for size in 8 8x x6 8*6 8x6x2 ax6 8x6a " 8x6" -8x6 8x-6 +8x6 0x6 8x0 8x1 \
            99999x99999 2147483647x2147483647 4294967304x6 99999999999999999999x6; do
  expect_failure "size" "$filter" "$size" in.bgra kept.bgra
done
# Rows padded so far that the frame's bytes pass 2^64, and would wrap to a
# size that seems to fit.
expect_failure "size 2147483647x2147438648: a frame of that size would need more than 1 GiB" \
  --modulo 180008 "$filter" 2147483647x2147438648 in.bgra kept.bgra
for line in "Foo(1)" "config(1)" "Config(abc)" "Config(1.5)" "Config(0x10)" "Config(2147483648)" \
            "Config(-2147483649)" "Config(99999999999999999999)" "Config()" "Config(1,2)" \
            "Config(1,)" "Config" "Config(1" "Config(1) x" "(1)" ""; do
  expect_failure "script|argument|integer" --config "$line" "$filter" 40x6 in.bgra kept.bgra
done
while read -r pattern args; do
  # shellcheck disable=SC2086
  expect_failure "$pattern" $args "$filter" 40x6 in.bgra kept.bgra
done <<'CASES'
--modulo --modulo 6
--modulo --modulo -4
--rows --rows sideways
--buffer --buffer upside-down
--repeat --bench --repeat 0
--repeat.only --repeat 2
--bench-format.only --bench-format json
--bench-format --bench --bench-format xml
unknown.option --frobnicate
CASES
expect_failure "expected FILTER" "$filter" 40x6 in.bgra

# A failure part way, after a whole frame was written (a pipe that ends
# inside the second frame), leaves the existing output as it was and no
# partial file beside it.
rm -f late.fifo && mkfifo late.fifo
head -c $((40 * 6 * 4 + 100)) in.bgra >late.fifo &
expect_failure "ends inside frame 2" "$filter" 40x6 late.fifo kept.bgra
wait

cp in.bgra same.bgra
run "$filter" 40x6 same.bgra ./same.bgra
[[ $status -ne 0 ]] && grep -q "is the input file" err.txt && cmp -s in.bgra same.bgra ||
  fail "output naming the input: status $status, $(cat err.txt)"

finish filterhost
