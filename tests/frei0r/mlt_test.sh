#!/bin/bash
# fendrel.so in MLT, the engine of Kdenlive and Shotcut: melt with
# -filter frei0r.fendrel on a lossless clip (FFV1, BGRA), its output written
# as raw BGRA and compared byte for byte against plainframes.
# usage: mlt_test.sh PLUGIN_DIR PLAINFRAMES WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/host_test.sh"

# melt_run IN.mkv OUT [PROPERTY=VALUE...]: OUT is the filtered clip as raw BGRA
melt_run() {
  local in=$1 out=$2
  shift 2
  run_melt "$out.nut" -silent "$in" -filter frei0r.fendrel "$@" \
    -consumer "avformat:$out.nut" vcodec=rawvideo pix_fmt=bgra an=1 ||
    { fail "melt on $in $*: $(cat melt.txt)"; return; }
  ffmpeg -v error -nostdin -y -i "$out.nut" -f rawvideo -pix_fmt bgra "$out" || fail "cannot read melt's $out.nut"
}

for size in 720x576 721x577; do
  testsrc2_clip "c$size.bgra" "$size"
  ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgra -s "$size" -r 25 -i "c$size.bgra" -c:v ffv1 -pix_fmt bgra \
    "c$size.mkv" || fail "cannot make c$size.mkv"
done
melt_run c720x576.mkv default.bgra
same_as_plain default.bgra 720x576 c720x576.bgra
melt_run c720x576.mkv negative.bgra threshold=-0.01
same_as_plain negative.bgra 720x576 c720x576.bgra --threshold -3
melt_run c720x576.mkv dialog-units.bgra threshold=150
same_as_plain dialog-units.bgra 720x576 c720x576.bgra --threshold 150
melt_run c721x577.mkv show.bgra threshold=0.3 "show not processed area=1"
same_as_plain show.bgra 721x577 c721x577.bgra --threshold 90 --show-unprocessed --opaque-markers

finish mlt
