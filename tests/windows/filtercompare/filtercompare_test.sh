#!/bin/bash
# filtercompare.exe: a comparison that runs, and a plain error with a
# non-zero exit for each kind of bad input.
# usage: filtercompare_test.sh FILTERCOMPARE.exe FENDREL.vdf NO_EXPORTS.dll WORKDIR [RUNNER]
# RUNNER runs a Windows program (cmake/wine-run on Linux); none on Windows.
source "$(dirname "${BASH_SOURCE[0]}")/../../common/checks.sh"
program=$1 filter=$2 no_exports=$3 work=$4
runner=()
[[ -n ${5:-} ]] && runner=("$5")
enter_work "$work"

# expect STATUS PATTERN ARGS...: the exit code, and PATTERN in stderr (or in
# stdout for status 0).
expect() {
  local want=$1 pattern=$2
  shift 2
  run "$@"
  local where=err.txt
  [[ $want == 0 ]] && where=out.txt
  [[ $status == "$want" ]] || fail "$*: exit $status, expected $want ($(cat err.txt))"
  grep -q -- "$pattern" "$where" || fail "$*: no \"$pattern\" in $where: $(cat "$where")"
}

# Two frames of 40x6, and a file too short for one frame.
pattern_clip clip.bgra 40x6 2 5
head -c 100 clip.bgra >short.bgra

expect 0 "^bench best: .*B/A" "$filter" "$filter" 40x6 clip.bgra -1 3
expect 0 "^bench: .*ratio B/copy" "$filter" "$filter" 40x6 clip.bgra
# Frames so small that a copy takes less than a step of the clock: each time
# is taken over many runs in a row, so that every time and every ratio is a
# number above zero (never 0.0000, below zero or inf).
for size in 16x4 1x2; do
  pattern_clip "tiny-$size.bgra" "$size" 2 3
  expect 0 "(mean of 2 frames x 5 repeats, each time over [0-9]* runs in a row)" \
    "$filter" "$filter" "$size" "tiny-$size.bgra" 150 5
  figures=$(grep -oE '[^ ]+ ms/frame|ratio [^ ]+ [^ ,]+' out.txt)
  [[ $(wc -l <<<"$figures") -eq 12 ]] || fail "$size: not every figure: $(cat out.txt)"
  wrong=$(awk '{ v = $1 == "ratio" ? $3 : $1; if (v !~ /^[0-9]*\.?[0-9]+$/ || v + 0 <= 0) print }' <<<"$figures")
  [[ -z $wrong ]] || fail "$size: figures not above zero: $wrong"
done
expect 2 "^usage: " "$filter" "$filter" 40x6
for size in 40x1 40x6x 4294967336x6 x6; do
  expect 1 "^filtercompare: size \"$size\"" "$filter" "$filter" "$size" clip.bgra
done
# A frame too large for memory, or for the limit on frames, gets the same
# plain message as in filterhost, not a dying runtime.
expect 1 "^filtercompare: size 16384x16385: a frame of that size would need more than 1 GiB" \
  "$filter" "$filter" 16384x16385 clip.bgra
# In a 32-bit process two frames of 1 GiB (a sparse file) cannot both be had.
if [[ $(program_bits) == 32 ]]; then
  truncate -s $((2 * 16384 * 16384 * 4)) huge.bgra
  run "$filter" "$filter" 16384x16384 huge.bgra 150 1
  [[ $status -eq 1 ]] && grep -q '^filtercompare: not enough memory for frames of size 16384x16384$' err.txt ||
    fail "two frames of 1 GiB in a 32-bit process: exit $status: $(cat err.txt)"
  rm -f huge.bgra
fi
expect 1 "is not a 32-bit threshold" "$filter" "$filter" 40x6 clip.bgra 2147483648
expect 1 "is not a number of rounds" "$filter" "$filter" 40x6 clip.bgra 150 0
expect 1 "cannot open" "$filter" "$filter" 40x6 missing.bgra
expect 1 "holds no whole frame" "$filter" "$filter" 40x6 short.bgra
expect 1 "no_exports" "$filter" "$no_exports" 40x6 clip.bgra
# A bare name is a file in the current folder, not a library found along the
# DLL search path.
expect 1 'filter library "kernel32.dll" not found' "$filter" kernel32.dll 40x6 clip.bgra

finish filtercompare
