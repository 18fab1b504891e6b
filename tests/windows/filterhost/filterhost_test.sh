#!/bin/bash
# filterhost.exe as a user runs it: replayed Config lines, the frames it
# writes, and a plain error with a non-zero exit for each kind of bad input.
# usage: filterhost_test.sh FILTERHOST.exe FENDREL.vdf NO_EXPORTS.dll REFUSING.vdf WORKDIR [RUNNER]
# RUNNER runs a Windows program (cmake/wine-run on Linux); none on Windows.
set -uo pipefail
program=$1 filter=$2 no_exports=$3 refusing=$4 work=$5
runner=()
[[ -n ${6:-} ]] && runner=("$6")
source "$(dirname "${BASH_SOURCE[0]}")/../command_test.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# A clip of 3 frames, 8x6: even rows grey 100, odd rows grey 102 (all four
# bytes). The odd rows comb only slightly: a comb measure of 40, so the
# default threshold keeps them and a negative one rebuilds every one of them.
python3 - <<'PY'
w, h = 8, 6
frame = b"".join(bytes([100 if y % 2 == 0 else 102]) * (4 * w) for y in range(h))
open("in.bgra", "wb").write(frame * 3)
PY

# compare OUTPUT EXPECTATION: checks each frame's rows against the input.
#   kept    even rows and the odd rows above the last two rows equal the input
#   rebuilt even rows equal the input, every pixel of every odd row differs
check_rows() {
  python3 - "$1" "$2" <<'PY'
import sys
path, mode = sys.argv[1], sys.argv[2]
w, h = 8, 6
row = 4 * w
src, out = open("in.bgra", "rb").read(), open(path, "rb").read()
if len(out) != len(src):
    sys.exit(f"{path}: {len(out)} bytes, expected {len(src)}")
for f in range(len(src) // (row * h)):
    for y in range(h):
        a = src[(f * h + y) * row:(f * h + y + 1) * row]
        b = out[(f * h + y) * row:(f * h + y + 1) * row]
        if y % 2 == 0 and y < h - 2 and a != b:
            sys.exit(f"{path}: frame {f} even row {y} changed")
        if mode == "kept" and y % 2 == 1 and y < h - 2 and a != b:
            sys.exit(f"{path}: frame {f} odd row {y} changed under the default threshold")
        if mode == "rebuilt" and y % 2 == 1:
            same = [x for x in range(w) if a[4 * x:4 * x + 4] == b[4 * x:4 * x + 4]]
            if same:
                sys.exit(f"{path}: frame {f} odd row {y} kept pixels {same} under a negative threshold")
PY
}

# --- Normal runs -------------------------------------------------------------

run "$filter" 8x6 in.bgra default.bgra
[[ $status -eq 0 ]] || fail "default run exited $status: $(cat err.txt)"
grep -q "^list text: *Deinterlace 'Fendrel' version 2.2 ( threshold - 150 )$" out.txt ||
  fail "default list text: $(cat out.txt)"
grep -q '^script line: Config(150)$' out.txt || fail "default script line: $(cat out.txt)"
grep -q 'frames per second' out.txt || fail "no frames per second: $(cat out.txt)"
check_rows default.bgra kept || fail "default output"

run --config "Config(-20)" "$filter" 8x6 in.bgra negative.bgra
[[ $status -eq 0 ]] || fail "Config(-20) exited $status: $(cat err.txt)"
grep -q "( threshold - -20 )$" out.txt || fail "Config(-20) list text: $(cat out.txt)"
grep -q '^script line: Config(-20)$' out.txt || fail "Config(-20) script line: $(cat out.txt)"
check_rows negative.bgra rebuilt || fail "Config(-20) output"

# Padded rows, and the benchmark, give the same frames.
run --modulo 12 --config "Config(-20)" "$filter" 8x6 in.bgra padded.bgra
[[ $status -eq 0 ]] && cmp -s padded.bgra negative.bgra || fail "--modulo 12 changed the output"
# The copy and the filter take turns to run first, so with an even count of
# runs the copy runs last on some frame: the output must still be the filter's.
for repeat in 2 3; do
  run --bench --repeat $repeat --config " Config( -20 ) ;" "$filter" 8x6 in.bgra bench.bgra
  [[ $status -eq 0 ]] && cmp -s bench.bgra negative.bgra || fail "--bench --repeat $repeat changed the output"
done
grep -Eq '^bench: +filter [0-9.]+ ms/frame, copy [0-9.]+ ms/frame, ratio filter/copy [0-9.]+' out.txt ||
  fail "--bench report: $(cat out.txt)"
grep -Eq '^bench best: +filter [0-9.]+ ms/frame, copy [0-9.]+ ms/frame, ratio filter/copy [0-9.]+' out.txt ||
  fail "--bench best report: $(cat out.txt)"

# The ends of the 32-bit range are accepted and written back in full; the last
# of several lines wins.
for n in 2147483647 -2147483648; do
  run --config "Config(7)" --config "Config($n)" "$filter" 8x6 in.bgra edge.bgra
  [[ $status -eq 0 ]] && grep -q "^script line: Config($n)$" out.txt || fail "Config($n): $(cat out.txt err.txt)"
done

# --- Errors: a plain message, a non-zero exit, and an existing output kept ---

: >empty.bgra
head -c 500 in.bgra >short.bgra
mkdir -p folder.bgra

# expect_error MESSAGE-PATTERN ARGS...
expect_error() {
  local pattern=$1; shift
  echo keep >kept.bgra
  run "$@"
  if [[ $status -eq 0 ]]; then
    fail "succeeded: $*"
  elif ! grep -Eq "^filterhost: .*($pattern)" err.txt; then
    fail "message for: $* -- got: $(cat err.txt)"
  fi
  [[ "$(cat kept.bgra 2>/dev/null)" == keep ]] || fail "output overwritten or removed: $*"
}

expect_error "cannot open input" "$filter" 8x6 missing.bgra kept.bgra
expect_error "folder" "$filter" 8x6 folder.bgra kept.bgra
expect_error "is empty" "$filter" 8x6 empty.bgra kept.bgra
expect_error "not a whole number of 8x6 frames" "$filter" 8x6 short.bgra kept.bgra
expect_error "not a whole number of 8x5 frames" "$filter" 8x5 in.bgra kept.bgra
for size in 8 8x x6 8*6 8x6x2 ax6 8x6a " 8x6" -8x6 8x-6 +8x6 0x6 8x0 8x1 \
            99999x99999 2147483647x2147483647 4294967304x6 99999999999999999999x6; do
  expect_error "size" "$filter" "$size" in.bgra kept.bgra
done
for line in "Foo(1)" "config(1)" "Config(abc)" "Config(1.5)" "Config(0x10)" "Config(2147483648)" \
            "Config(-2147483649)" "Config(99999999999999999999)" "Config()" "Config(1,2)" \
            "Config(1,)" "Config" "Config(1" "Config(1) x" "(1)" ""; do
  expect_error "script|argument|integer" --config "$line" "$filter" 8x6 in.bgra kept.bgra
done
expect_error "--modulo" --modulo 6 "$filter" 8x6 in.bgra kept.bgra
expect_error "--modulo" --modulo -4 "$filter" 8x6 in.bgra kept.bgra
expect_error "--repeat" --bench --repeat 0 "$filter" 8x6 in.bgra kept.bgra
expect_error "--repeat only" --repeat 2 "$filter" 8x6 in.bgra kept.bgra
expect_error "unknown option" --frobnicate "$filter" 8x6 in.bgra kept.bgra
expect_error "expected FILTER" "$filter" 8x6 in.bgra
expect_error "not found" missing.vdf 8x6 in.bgra kept.bgra
expect_error "not a filter library" "$no_exports" 8x6 in.bgra kept.bgra
expect_error "did not register" "$refusing" 8x6 in.bgra kept.bgra

# A failure part way, after a whole frame was written (a pipe that ends
# inside the second frame), leaves the existing output as it was and no
# partial file beside it.
rm -f late.fifo && mkfifo late.fifo
head -c $((8 * 6 * 4 + 100)) in.bgra >late.fifo &
expect_error "ends inside frame 2" "$filter" 8x6 late.fifo kept.bgra
wait
ls fdh*.tmp >/dev/null 2>&1 && fail "a partial output file was left behind"

cp in.bgra same.bgra
run "$filter" 8x6 same.bgra ./same.bgra
[[ $status -ne 0 ]] && grep -q "is the input file" err.txt && cmp -s in.bgra same.bgra ||
  fail "output naming the input: status $status, $(cat err.txt)"

run "$filter" 8x6 in.bgra no/such/folder/out.bgra
[[ $status -ne 0 ]] && grep -q "^filterhost: cannot write output" err.txt ||
  fail "unwritable output: status $status, $(cat err.txt)"

finish filterhost
