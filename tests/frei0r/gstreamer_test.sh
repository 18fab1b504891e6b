#!/bin/bash
# fendrel.so in GStreamer (its frei0r-filter-fendrel element, raw BGRA in and
# out), byte for byte against plainframes, odd sizes included: GStreamer
# hands the plug-in rows packed as frei0r has them.
# usage: gstreamer_test.sh PLUGIN_DIR PLAINFRAMES WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/host_test.sh"
# A registry of its own, so GStreamer finds this build's plug-in and no
# other test's.
export GST_REGISTRY=$work/registry.bin

# gst_run IN SIZE OUT [PROPERTY=VALUE...]
gst_run() {
  local in=$1 size=$2 out=$3
  shift 3
  local w=${size%x*} h=${size#*x}
  gst-launch-1.0 -q filesrc location="$in" blocksize=$((4 * w * h)) \
    ! rawvideoparse width="$w" height="$h" format=bgra framerate=25/1 \
    ! frei0r-filter-fendrel "$@" ! filesink location="$out" >err.txt 2>&1 ||
    fail "gst-launch-1.0 on $in $*: $(cat err.txt)"
}

gst-inspect-1.0 frei0r-filter-fendrel >inspect.txt 2>&1 || fail "no frei0r-filter-fendrel element: $(cat inspect.txt)"
# GStreamer gives the threshold 0 to 1, and shows the threshold's text.
grep -A2 '^  threshold ' inspect.txt | grep -q 'Range: *0 - *1 ' || fail "GStreamer's threshold range is not 0 to 1"
grep -q '^  threshold .*: Pixels that comb up to this much' inspect.txt || fail "GStreamer does not show the threshold's text"

# GStreamer shows the threshold as 0..1, as the editors' sliders do.
testsrc2_clip a.bgra 721x577
gst_run a.bgra 721x577 a-default.bgra
same_as_plain a-default.bgra 721x577 a.bgra
gst_run a.bgra 721x577 a-zero.bgra threshold=0
same_as_plain a-zero.bgra 721x577 a.bgra --threshold 0
gst_run a.bgra 721x577 a-show.bgra threshold=0.1 show-not-processed-area=true
same_as_plain a-show.bgra 721x577 a.bgra --threshold 30 --show-unprocessed --opaque-markers
for size in 1x2 1x1 8x3 13x6; do
  testsrc2_clip "s$size.bgra" "$size"
  gst_run "s$size.bgra" "$size" "s$size-out.bgra" threshold=1
  same_as_plain "s$size-out.bgra" "$size" "s$size.bgra" --threshold 300
done

finish gstreamer
