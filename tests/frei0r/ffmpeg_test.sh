#!/bin/bash
# fendrel.so in FFmpeg (-vf frei0r=fendrel:THRESHOLD|SHOW), byte for byte
# against plainframes on the same frames.
# usage: ffmpeg_test.sh PLUGIN_DIR PLAINFRAMES WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/host_test.sh"

# ffmpeg_run IN SIZE FILTER OUT [INPUT_FORMAT]
ffmpeg_run() {
  ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt "${5:-bgra}" -s "$2" -i "$1" -vf "$3" \
    -f rawvideo -pix_fmt bgra "$4" 2>err.txt || fail "ffmpeg -vf $3 on $1: $(cat err.txt)"
}

# FFmpeg hands frei0r rows of width x 4 bytes only where that is a multiple
# of 64: the sizes compared pixel for pixel have widths that are multiples
# of 16 (see the odd widths below).
testsrc2_clip a.bgra 720x576 4
# The filter argument and the plainframes options it must match.
cases=(
  "frei0r=fendrel|"
  "frei0r=fendrel:0.5|"
  "frei0r=fendrel:0.5|n|"
  "frei0r=fendrel:0|--threshold 0"
  "frei0r=fendrel:1|--threshold 300"
  "frei0r=fendrel:-0.01|--threshold -3"
  "frei0r=fendrel:-1|--threshold -1"
  "frei0r=fendrel:0.2|--threshold 60"
  "frei0r=fendrel:0.5|y|--show-unprocessed --opaque-markers"
  "frei0r=fendrel:1|y|--threshold 300 --show-unprocessed --opaque-markers"
  "frei0r=fendrel:150|"
  "frei0r=fendrel:90|n|--threshold 90"
  "frei0r=fendrel:2|--threshold 2"
  "frei0r=fendrel:5100|y|--threshold 5100 --show-unprocessed --opaque-markers"
)
for c in "${cases[@]}"; do
  filter=${c%|*} options=${c##*|}
  out=a-$(echo "$filter" | tr -c 'a-z0-9.-' _).bgra
  ffmpeg_run a.bgra 720x576 "$filter" "$out"
  # shellcheck disable=SC2086
  same_as_plain "$out" 720x576 a.bgra $options
done

# Above 1 the value is the threshold itself: 150 is the slider's 0.5, and
# rebuilds pixels.
cmp -s a-frei0r_fendrel_150_.bgra a-frei0r_fendrel_0.5_.bgra || fail "frei0r=fendrel:150 differs from :0.5"
cmp -s a-frei0r_fendrel_150_.bgra a.bgra && fail "frei0r=fendrel:150 left the frames as they were"

# An odd height, a frame of two rows, of three, and of one (copied through).
for size in 720x577 16x2 16x3 16x1 32x5; do
  testsrc2_clip "s$size.bgra" "$size"
  ffmpeg_run "s$size.bgra" "$size" "frei0r=fendrel:-0.01" "s$size-out.bgra"
  same_as_plain "s$size-out.bgra" "$size" "s$size.bgra" --threshold -3
done

# A yuv420p input: FFmpeg converts it to BGRA for the plug-in, and the output
# equals the plain form on FFmpeg's own BGRA conversion of the same frames.
ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgra -s 720x576 -i a.bgra -f rawvideo -pix_fmt yuv420p a.yuv ||
  fail "cannot make the yuv420p clip"
ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt yuv420p -s 720x576 -i a.yuv -f rawvideo -pix_fmt bgra a-yuv.bgra ||
  fail "cannot convert the yuv420p clip"
ffmpeg_run a.yuv 720x576 "frei0r=fendrel" a-yuv-out.bgra yuv420p
same_as_plain a-yuv-out.bgra 720x576 a-yuv.bgra

# Other widths: FFmpeg 5.1 pads its output frame's rows to 64 bytes and the
# frei0r interface has no row pitch, so the pixels land in FFmpeg's padding
# layout. The plug-in must still run every frame and touch nothing outside
# the frames (a fault would end ffmpeg).
for size in 721x577 1x2 1x1 9x7; do
  testsrc2_clip "o$size.bgra" "$size"
  ffmpeg_run "o$size.bgra" "$size" "frei0r=fendrel:-1|y" "o$size-out.bgra"
  [[ $(stat -c %s "o$size-out.bgra") -eq $(stat -c %s "o$size.bgra") ]] || fail "$size: not every frame came out"
done

finish ffmpeg
