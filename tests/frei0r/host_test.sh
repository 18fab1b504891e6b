# The preamble of the tests of fendrel.so in FFmpeg, GStreamer and MLT,
# sourced by each: the shared checks, its arguments (PLUGIN_DIR PLAINFRAMES
# WORKDIR EDITORS_DIR, the last the editors' descriptions as the build wrote
# them), the plug-in's folder on FREI0R_PATH, and a fresh work folder. The
# reference is always plainframes (same_as_plain): the plain kernel over the
# same frames seen from the bottom row up, as VirtualDub hands them over.
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
plugin_dir=$1 plainframes=$2 work=$3 editors_dir=$4
export FREI0R_PATH=$plugin_dir
enter_work "$work"
# The default threshold and the slider's top, as the build has them. The
# hosts' cases that give frei0r values with the thresholds they stand for
# (0.5 for 150, 1 for 300, -0.01 for -3) are written for these numbers.
default=$(python3 -B -m fendrel.build "$plainframes" default_threshold) || fail "no default threshold"
slider_max=$(python3 -B -m fendrel.build "$plainframes" slider_max) || fail "no slider maximum"
[[ $default == 150 && $slider_max == 300 ]] ||
  fail "the cases are written for a slider up to 300 and the default 150, not $slider_max and $default"
