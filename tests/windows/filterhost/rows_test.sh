#!/bin/bash
# The rows as VirtualDub hands them over: whatever the buffer's order in
# memory and whatever the padding, the filter's row 0 is the picture's bottom
# row unless --rows top-down says otherwise, so the output is exactly the plain
# kernel's on the picture seen bottom-up (or top-down).
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
need_plainframes

# Frames: an odd height and width, an even height, and the smallest frame.
# Each with its own threshold: the default, every pixel rebuilt, and a low one.
sizes=("37x9 150" "64x10 -1" "8x2 40")
seed=1
for entry in "${sizes[@]}"; do
  read -r size threshold <<<"$entry"
  pattern_clip "in-$size.bgra" "$size" 3 $((seed++))
done

# the filter's rows | filterhost options (the output's name says them)
while read -r rows options; do
  for entry in "${sizes[@]}"; do
    read -r size threshold <<<"$entry"
    out="out $size${options:+ $options}.bgra"
    # shellcheck disable=SC2086
    run $options --config "Config($threshold)" "$filter" "$size" "in-$size.bgra" "$out"
    if [[ $status -ne 0 ]]; then
      fail "$options $size: exit $status: $(cat err.txt)"
    else
      same_as_plain "$out" "$size" "in-$size.bgra" --rows "$rows" --threshold "$threshold"
    fi
  done
done <<'LAYOUTS'
bottom-up
bottom-up --buffer bottom-up
bottom-up --modulo 12
bottom-up --buffer bottom-up --modulo 12
bottom-up --rows bottom-up --buffer top-down --modulo 4
top-down  --rows top-down
top-down  --rows top-down --modulo 8
top-down  --rows top-down --buffer bottom-up
top-down  --rows top-down --buffer bottom-up --modulo 16
LAYOUTS

# The default's picture rows in plain words: for an even height the top row
# becomes a copy of the one below it, and the bottom row (the filter's row 0,
# an even row) is kept.
run "$filter" 64x10 in-64x10.bgra out.bgra
row=$((64 * 4))
cmp -s <(head -c $row out.bgra) <(head -c $((2 * row)) in-64x10.bgra | tail -c $row) ||
  fail "the picture's top row is not a copy of the input's second row"
cmp -s <(head -c $((10 * row)) out.bgra | tail -c $row) <(head -c $((10 * row)) in-64x10.bgra | tail -c $row) ||
  fail "the picture's bottom row was not kept"

finish "filterhost rows"
