#!/bin/bash
# fendrel.so as Kdenlive and Shotcut use it: their descriptions (editors/,
# as the build wrote them: the installed set and the Windows one) checked
# against the plug-in's own parameters and the build's numbers, and the projects each editor saved with the effect on
# an interlaced clip (projects/) rendered by melt,
# the editors' engine, with the threshold set through the descriptions'
# names and scale, byte for byte against plainframes, with the clip's
# scanning as probed (an interlaced output of the clip's field order) and set
# to progressive (any output). The cases that differ show what the
# descriptions and docs/editors.md guard against: MLT's slices (threads above
# 1), and with the clip's scanning as probed an output whose field order is
# not the clip's and a progressive output (MLT deinterlaces before the
# effect). The projects saved on a 4:2:0 clip with an effect above ours
# (editors_colour_test.py renders them on it) get this RGB clip exactly once
# that effect is taken out, and changed with it.
# usage: editors_test.sh PLUGIN_DIR PLAINFRAMES WORKDIR EDITORS_DIR
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/host_test.sh"
kdenlive_xml=$editors_dir/kdenlive/frei0r_fendrel.xml
shotcut_dir=$editors_dir/shotcut/fendrel

# The descriptions: names the plug-in reports, and QML that Qt's parser
# (the one Shotcut loads its panels with) accepts. The installed ones are
# hidden from the editors' lists where the build has the native filter's
# beside them; the Windows set (the release zip's, where there is no native
# filter) is listed.
check_descriptions() {
  local xml=$1 folder=$2 f
  shift 2
  "$here/editors.py" check "$plugin_dir/fendrel.so" "$plainframes" "$xml" "$folder" "$@" >check.txt 2>&1 ||
    fail "the descriptions $xml and $folder: $(cat check.txt)"
  for f in "$folder"/*.qml; do
    /usr/lib/qt5/bin/qmllint "$f" >lint.txt 2>&1 || fail "$f does not parse: $(cat lint.txt)"
  done
}
hidden=()
[[ -f $editors_dir/kdenlive/fendrel.xml ]] && hidden=(--hidden)
check_descriptions "$kdenlive_xml" "$shotcut_dir" "${hidden[@]}"
windows=$editors_dir/windows/share
check_descriptions "$windows/kdenlive/effects/frei0r_fendrel.xml" "$windows/shotcut/qml/filters/fendrel"

# The saved projects' clip: interlaced.mkv beside them, lossless and flagged
# top field first, as the clip the editors saved them with.
size=720x576 frames=4
testsrc2_clip interlaced.bgra "$size" "$frames"
ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgra -s "$size" -r 25 -i interlaced.bgra \
  -c:v ffv1 -pix_fmt bgra -field_order tt interlaced.mkv || fail "cannot make interlaced.mkv"

# render EDITOR SHOWN THREADS OUT [SCAN PROPERTY=VALUE...]: the editor's
# project with the threshold shown as SHOWN (and threads THREADS, - for as
# saved), rendered to OUT as raw BGRA by a lossless BGRA export. Its scanning
# is interlaced with the clip's field order unless SCAN properties are given
# instead. project_options are editors.py's options for the project (the
# clip's scanning, the effect above ours). EDITOR-h264 is the project the
# editor saved on a 4:2:0 clip (see editors_colour_test.py), on this RGB clip.
project_options=()
render() {
  local editor=$1 shown=$2 threads=$3 out=$4 project description
  shift 4
  local scan=("$@")
  ((${#scan[@]})) || scan=(progressive=0 top_field_first=1)
  case $editor in
    kdenlive) project=$here/projects/kdenlive.kdenlive description=$kdenlive_xml ;;
    shotcut) project=$here/projects/shotcut.mlt description=$shotcut_dir ;;
    kdenlive-h264) project=$here/projects/kdenlive-h264.kdenlive description=$kdenlive_xml ;;
    shotcut-h264) project=$here/projects/shotcut-h264.mlt description=$shotcut_dir ;;
  esac
  local args=(project "${editor%-h264}" "$description" "$project" "$out.mlt" "$shown")
  [[ $threads != - ]] && args+=("$threads")
  "$here/editors.py" "${args[@]}" --root "$work" "${project_options[@]}" || { fail "cannot write $out.mlt"; return; }
  # The 4:2:0 projects name their clip interlaced.mp4.
  sed -i "s|>interlaced\.mp4<|>interlaced.mkv<|" "$out.mlt"
  run_melt "$out.mkv" -silent "$out.mlt" out=$((frames - 1)) -consumer "avformat:$out.mkv" vcodec=ffv1 \
    pix_fmt=bgra an=1 real_time=-1 "${scan[@]}" ||
    { fail "melt on $out.mlt: $(cat melt.txt)"; return; }
  ffmpeg -v error -nostdin -y -i "$out.mkv" -f rawvideo -pix_fmt bgra "$out" || fail "cannot read $out.mkv"
}

# differs OUTPUT WHY [PLAINFRAMES OPTIONS...]: OUTPUT is not plainframes'.
differs() {
  local out=$1 why=$2
  shift 2
  "$plainframes" "$@" "$size" interlaced.bgra "$out.expected" || { fail "plainframes $*"; return; }
  cmp -s "$out" "$out.expected" && fail "$out equals plainframes although $why"
}

for editor in kdenlive shotcut; do
  # The default, as the editors save it.
  render $editor "$default" - $editor-saved.bgra
  same_as_plain $editor-saved.bgra "$size" interlaced.bgra
  render $editor 90 - $editor-90.bgra
  same_as_plain $editor-90.bgra "$size" interlaced.bgra --threshold 90
  render $editor "$slider_max" - $editor-top.bgra
  same_as_plain $editor-top.bgra "$size" interlaced.bgra --threshold "$slider_max"
  # The project as saved has the effect's threads at 1 (the descriptions set
  # it), so the renders above are those of threads 1, beside 4 below.
  grep -q '<property name="threads">1</property>' $editor-90.bgra.mlt ||
    fail "$editor's project as saved does not set the effect's threads to 1"
  render $editor 90 4 $editor-threads4.bgra
  differs $editor-threads4.bgra "MLT hands the plug-in four strips as frames" --threshold 90
  render $editor 90 - $editor-bff.bgra progressive=0 top_field_first=0
  differs $editor-bff.bgra "MLT moves a clip one row for an output of the other field order" --threshold 90
  # The clip's scanning set to progressive: MLT leaves its fields alone for
  # a progressive output and an output of either field order.
  project_options=(--scanning progressive)
  for scan in "progressive=1" "progressive=0 top_field_first=1" "progressive=0 top_field_first=0"; do
    render $editor 90 - "$editor-forced-${scan//[ =]/-}.bgra" $scan
    same_as_plain "$editor-forced-${scan//[ =]/-}.bgra" "$size" interlaced.bgra --threshold 90
  done
  project_options=()
  # Saved with the settings for 4:2:0 video: the effect above ours has MLT
  # convert an RGB clip to 4:2:2 and back, which changes it; without it the
  # effect gets the clip exactly.
  render $editor-h264 "$default" - $editor-h264.bgra progressive=1
  differs $editor-h264.bgra "MLT converts the RGB clip to 4:2:2 and back for the effect above ours"
  project_options=(--helper removed)
  render $editor-h264 "$default" - $editor-h264-alone.bgra progressive=1
  same_as_plain $editor-h264-alone.bgra "$size" interlaced.bgra
  project_options=()
done
# Kdenlive's project rendered progressive with the clip's scanning as
# probed is left out: there MLT 7.12 hands frei0r filters an input shorter
# than the frame from its deinterlacer (Debian's invert0r reads past it too),
# and melt may crash.
render shotcut 90 - shotcut-progressive.bgra progressive=1
differs shotcut-progressive.bgra "MLT deinterlaces before the effect for a progressive output" --threshold 90

finish editors
