# The preamble of the tests of fendrel.so in FFmpeg, GStreamer and MLT,
# sourced by each: the shared checks, its arguments (PLUGIN_DIR PLAINFRAMES
# WORKDIR), the plug-in's folder on FREI0R_PATH, and a fresh work folder. The
# reference is always plainframes (same_as_plain): the plain kernel over the
# same frames seen from the bottom row up, as VirtualDub hands them over.
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
plugin_dir=$1 plainframes=$2 work=$3
export FREI0R_PATH=$plugin_dir
enter_work "$work"
