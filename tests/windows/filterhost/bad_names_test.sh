#!/bin/bash
# Names that the 8-bit functions would map to other files (characters outside
# the ANSI code page), and names that cannot be written: each either works,
# with exactly the plain kernel's frames in the file named, or fails plainly,
# leaving every existing file as it was and no partial file.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
need_plainframes

pattern_clip in.bgra 16x4 2 1
"$plainframes" 16x4 in.bgra plain.bgra || exit 1
# Look-alikes the 8-bit functions would pick instead.
existing O.bgra
existing a.bgra
existing out.bgra
mkdir -p folder.bgra taken
mkdir -p taken/out.bgra.partial
cp in.bgra "вход Ω.bgra"
cp "$filter" "фильтр Ω.vdf"

# Names that work: filter | input | output
while IFS='|' read -r library input output; do
  rm -f "$output"
  run "$library" 16x4 "$input" "$output"
  if [[ $status -ne 0 ]]; then
    fail "$library | $input | $output: exit $status: $(cat err.txt)"
  elif ! cmp -s "$output" plain.bgra; then
    fail "$library | $input | $output: not the plain kernel's frames"
  fi
  check_kept "$library | $input | $output"
done <<CASES
$filter|in.bgra|Ω.bgra
$filter|вход Ω.bgra|ä ω.bgra
фильтр Ω.vdf|вход Ω.bgra|out Ω 日本.bgra
$filter|in.bgra|with space.bgra
CASES

# Names that fail: output | message
while IFS='|' read -r output pattern; do
  expect_failure "$pattern" "$filter" 16x4 in.bgra "$output"
  [[ $output == */* || ! -e $output || -n ${existing_sum[$output]:-} || -d $output ]] ||
    fail "$output: a file was made under a name that failed"
done <<'CASES'
no/such/folder/out.bgra|cannot write output "no/such/folder/out.bgra"
folder.bgra|output "folder.bgra" is a folder, not a file
taken/out.bgra|cannot write output "taken/out.bgra" \(cannot create taken/out.bgra.partial\)
CASES
# A left-over partial output given as the input is not overwritten by the run.
cp in.bgra again.bgra.partial
run "$filter" 16x4 again.bgra.partial again.bgra
[[ $status -ne 0 ]] && grep -q '^filterhost: input "again.bgra.partial" is again.bgra.partial, which this run would write' err.txt ||
  fail "a partial file as the input: exit $status: $(cat err.txt)"
cmp -s again.bgra.partial in.bgra || fail "the input again.bgra.partial was changed"
rm -f again.bgra.partial
expect_failure 'filter library "nö.vdf" not found' "nö.vdf" 16x4 in.bgra out.bgra
expect_failure 'cannot open input "ñ.bgra"' "$filter" 16x4 ñ.bgra out.bgra

finish "filterhost bad names"
