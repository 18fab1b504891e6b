#!/bin/bash
# The "show not processed area" marker as frei0r hosts blend it, by the
# fourth byte as alpha: on a clip whose every pixel has alpha 40 (a quarter),
# FFmpeg's output holds the marker with alpha FF and every other pixel with
# the clip's own alpha (plainframes --opaque-markers, byte for byte), and
# composited over a red picture, in FFmpeg (overlay) and in melt with a
# blending transition (affine, and the stock effects' frei0r.cairoblend),
# every marker pixel comes out pure blue, where a marker of alpha 0 comes out
# red. (qtblend, Kdenlive's, shows the marker blue here whatever its alpha, so
# it cannot tell.)
# usage: marker_test.sh PLUGIN_DIR PLAINFRAMES WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/host_test.sh"
# The stock effects (frei0r-plugins) too, for frei0r.cairoblend.
export FREI0R_PATH=$plugin_dir:/usr/lib/frei0r-1

size=720x576 frames=4
testsrc2_clip opaque.bgra "$size" "$frames"
ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgra -s "$size" -i opaque.bgra -vf colorchannelmixer=aa=0.25 \
  -f rawvideo -pix_fmt bgra clip.bgra || fail "cannot make the clip with alpha 40"
"$plainframes" --show-unprocessed --opaque-markers "$size" clip.bgra expected.bgra || fail "plainframes"

# blue_markers COMPOSITE.rgb WHAT: every pixel that expected.bgra marks (FF 00
# 00 FF, which no pixel of the clip is, its alpha being 40) is pure blue in
# the composite, there are such pixels, and not every pixel is blue.
blue_markers() {
  /usr/bin/python3 - expected.bgra "$1" <<'PYTHON' || fail "$2: $(cat blue.txt)"
import sys
import numpy as np
expected = np.fromfile(sys.argv[1], np.uint8).reshape(-1, 4)
composite = np.fromfile(sys.argv[2], np.uint8)
if composite.size != expected.shape[0] * 3:
    sys.exit(f"{composite.size // 3} pixels, not {expected.shape[0]}")
composite = composite.reshape(-1, 3)
marked = np.all(expected == (255, 0, 0, 255), axis=1)
blue = np.all(composite == (0, 0, 255), axis=1)
if not marked.any() or blue.all():
    sys.exit(f"{marked.sum()} marker pixels, {blue.sum()} blue ones: nothing to tell")
wrong = np.flatnonzero(marked & ~blue)
if wrong.size:
    sys.exit(f"{wrong.size} of {marked.sum()} marker pixels are not blue; the first, pixel {wrong[0]}, is "
             f"RGB {tuple(composite[wrong[0]])}")
PYTHON
} 2>blue.txt

# FFmpeg: the alpha read back, then a composite over red.
ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgra -s "$size" -i clip.bgra -vf "frei0r=fendrel:0.5|y" \
  -f rawvideo -pix_fmt bgra ffmpeg.bgra || fail "ffmpeg -vf frei0r=fendrel:0.5|y"
same_as_plain ffmpeg.bgra "$size" clip.bgra --show-unprocessed --opaque-markers
ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgra -s "$size" -r 25 -i clip.bgra \
  -filter_complex "color=red:s=$size:r=25[red];[0:v]frei0r=fendrel:0.5|y[marked];[red][marked]overlay=format=rgb:shortest=1" \
  -f rawvideo -pix_fmt rgb24 ffmpeg-overlay.rgb || fail "ffmpeg's overlay"
blue_markers ffmpeg-overlay.rgb "FFmpeg's overlay over red"

# melt: the clip (lossless, with its alpha) on a track above a red one, the
# effect on the clip, a transition blending the two tracks, in a profile of
# the clip's size with square pixels so that nothing is scaled.
ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgra -s "$size" -r 25 -i clip.bgra -c:v ffv1 -pix_fmt bgra clip.mkv ||
  fail "cannot make clip.mkv"
cat >square.profile <<'PROFILE'
description=720x576, square pixels, progressive
frame_rate_num=25
frame_rate_den=1
width=720
height=576
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=5
display_aspect_den=4
colorspace=601
PROFILE
melt -query transitions >transitions.txt 2>&1
for transition in affine frei0r.cairoblend; do
  grep -qx "  - $transition" transitions.txt || { fail "melt has no $transition transition"; continue; }
  run_melt "$transition.nut" -silent -profile "$work/square.profile" -track color:0xff0000ff out=$((frames - 1)) \
    -track clip.mkv out=$((frames - 1)) -attach frei0r.fendrel threshold=0.5 "show not processed area=1" \
    -transition "$transition" a_track=0 b_track=1 -consumer "avformat:$transition.nut" vcodec=rawvideo pix_fmt=rgb24 an=1 ||
    { fail "melt with $transition: $(cat melt.txt)"; continue; }
  ffmpeg -v error -nostdin -y -i "$transition.nut" -f rawvideo -pix_fmt rgb24 "$transition.rgb" ||
    fail "cannot read melt's $transition.nut"
  blue_markers "$transition.rgb" "melt's $transition over red"
done

finish marker
