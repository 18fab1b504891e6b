#!/bin/bash
# plainframes keeps its output as filterhost does (tools/cli/output.h): an
# output that is the input by any name is refused and the input kept, and a
# run that fails part way leaves an existing output as it was and no partial
# file; a run that works replaces the output with every frame.
# usage: plainframes_test.sh PLAINFRAMES WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
program=$1
runner=()
enter_work "$2"

pattern_clip in.bgra 8x4 3 1
# 1.5 frames: the second ends inside it.
head -c $((8 * 4 * 4 * 3 / 2)) in.bgra >cut.bgra
ln -s in.bgra link.bgra
ln in.bgra hard.bgra
existing out.bgra

# input | output | message
while IFS='|' read -r input output pattern; do
  cp in.bgra kept-in.bgra
  expect_failure "$pattern" 8x4 "$input" "$output"
  cmp -s in.bgra kept-in.bgra || fail "$input to $output: the input was changed"
done <<'CASES'
in.bgra|in.bgra|output "in.bgra" is the input file; choose another name$
in.bgra|./in.bgra|output "./in.bgra" is the input file
in.bgra|link.bgra|output "link.bgra" is the input file
in.bgra|hard.bgra|output "hard.bgra" is the input file
cut.bgra|out.bgra|the input is not a whole number of frames of this size: cut.bgra$
in.bgra|no/such/out.bgra|cannot write output "no/such/out.bgra" \(cannot create no/such/out.bgra.partial\)$
CASES

run 8x4 in.bgra out.bgra
[[ $status -eq 0 && $(stat -c %s out.bgra) -eq $(stat -c %s in.bgra) ]] || fail "a whole run: exit $status: $(cat err.txt)"
[[ -z $(find . -name '*.partial') ]] || fail "a whole run left a partial file"

finish "plainframes output"
