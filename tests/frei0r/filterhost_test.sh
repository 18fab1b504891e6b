#!/bin/bash
# fendrel.so in FFmpeg against the 32-bit fendrel.vdf in filterhost under
# Wine, on the same clip: the same pixels in both hosts.
# usage: filterhost_test.sh PLUGIN_DIR FILTERHOST.exe FENDREL.vdf RUNNER WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
plugin_dir=$1 filterhost=$2 vdf=$3 runner=$4 work=$5
export FREI0R_PATH=$plugin_dir
enter_work "$work"

# filterhost hands the filter its frames bottom-up by default, as VirtualDub
# does, and the plug-in sees frei0r's top-down frames the same way.

# compare SIZE THRESHOLD_VALUE CONFIG_THRESHOLD: the plug-in at the slider
# value against the DLL at the threshold of its script line.
compare() {
  local size=$1 value=$2 threshold=$3
  local name=$size-$value in=clip-$1.bgra
  ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgra -s "$size" -i "$in" -vf "frei0r=fendrel:$value" \
    -f rawvideo -pix_fmt bgra "$name-ffmpeg.bgra" || fail "ffmpeg on $name"
  "$runner" "$filterhost" --config "Config($threshold)" "$vdf" "$size" "$in" "$name-vdf.bgra" >log.txt 2>&1 ||
    { fail "filterhost on $name: $(cat log.txt)"; return; }
  cmp -s "$name-ffmpeg.bgra" "$name-vdf.bgra" ||
    fail "$name: FFmpeg and filterhost differ: $(cmp "$name-ffmpeg.bgra" "$name-vdf.bgra" 2>&1 | head -1)"
}

testsrc2_clip clip-720x576.bgra 720x576
testsrc2_clip clip-720x577.bgra 720x577
compare 720x576 0.5 150
compare 720x576 -0.01 -3
compare 720x576 1 300
compare 720x577 0.5 150
finish "filterhost against FFmpeg"
