#!/bin/bash
# Writes that fail: a device that refuses every byte (/dev/full), a pipe
# whose reader closes it early, and a small disk that fills up at the last
# frame or earlier. Each run fails with a
# plain message and a non-zero exit, and an existing output stays byte for
# byte as it was, with no partial file beside it. The small disk is a tmpfs,
# which needs root to mount: without it that part is skipped, and said so.
# A mount left by a run that was itself killed would keep the work folder.
mountpoint -q "${6:-/nonexistent}/small" 2>/dev/null && umount "$6/small"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

pattern_clip in-4.bgra 64x64 4 1    # 64 KiB: all but the last frame fit on the small disk
pattern_clip in-8.bgra 64x64 8 2    # 128 KiB: fills it half way

expect_failure 'cannot write output "/dev/full" \(disk full\?\)' "$filter" 64x64 in-4.bgra /dev/full
expect_failure 'cannot write output "Z:/dev/full" \(disk full\?\)' "$filter" 16x4 in-4.bgra Z:/dev/full

# A reader that takes 1000 bytes of the 128 KiB and closes the pipe: a
# failure, never a success.
"${runner[@]}" "$program" "$filter" 64x64 in-8.bgra - </dev/null 2>err.raw | head -c 1000 >/dev/null
status=${PIPESTATUS[0]}
tr -d '\r' <err.raw >err.txt
[[ $status -eq 1 ]] && grep -q '^filterhost: cannot write output "-": the program reading it closed the pipe$' err.txt ||
  fail "a pipe closed by its reader: exit $status: $(cat err.txt)"

small=$work/small
if ! mkdir -p "$small" || ! mount -t tmpfs -o size=64k fendrel-test "$small" 2>mount.txt; then
  ((failures)) && finish "filterhost bad disk"
  skip "cannot mount a 64 KiB tmpfs for the full-disk cases ($(cat mount.txt)); they need root"
fi
trap 'umount "$small"' EXIT

existing small/out.bgra
while read -r input output; do
  expect_failure "cannot write output \"$output\" \\(disk full\\?\\)" "$filter" 64x64 "$input" "$output"
  [[ $output == small/out.bgra || ! -e $output ]] || fail "$output was made by a run that failed"
done <<'CASES'
in-4.bgra small/out.bgra
in-8.bgra small/out.bgra
in-4.bgra small/new.bgra
CASES

# What fits is written, and replaces the existing output.
head -c $((2 * 64 * 64 * 4)) in-4.bgra >in-2.bgra
run "$filter" 64x64 in-2.bgra small/out.bgra
[[ $status -eq 0 && $(stat -c %s small/out.bgra) -eq $((2 * 64 * 64 * 4)) ]] ||
  fail "two frames on the small disk: exit $status: $(cat err.txt)"

finish "filterhost bad disk"
