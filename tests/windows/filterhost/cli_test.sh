#!/bin/bash
# filterhost.exe as a user runs it: the texts it shows, replayed Config lines,
# the frames it writes (the plain kernel's, as VirtualDub would make them),
# and a plain error with a non-zero exit for each bad argument.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
need_plainframes
# The version and the default threshold as the native build has them.
read -r version <"$(dirname "$plainframes")/../../version.txt" || fail "no version.txt in the native build"
default=$(PYTHONPATH=$here/../../../python python3 -B -m fendrel.build "$plainframes" default_threshold) ||
  fail "no default threshold"
list_text="Deinterlace 'Fendrel' version $version ( threshold - $default )"

pattern_clip in.bgra 40x6 3 1

# --- Normal runs -------------------------------------------------------------

run "$filter" 40x6 in.bgra default.bgra
[[ $status -eq 0 ]] || fail "default run exited $status: $(cat err.txt)"
grep -qxF "list text: $list_text" <(sed 's/^list text: */list text: /' out.txt) ||
  fail "default list text: $(cat out.txt)"
grep -qx "script line: Config($default)" out.txt || fail "default script line: $(cat out.txt)"
grep -q '^input: *3 frames of 40x6$' out.txt || fail "no frame count before the run: $(cat out.txt)"
grep -q '^frames: *3 of 40x6 in .* frames per second$' out.txt || fail "no frame count after the run: $(cat out.txt)"
same_as_plain default.bgra 40x6 in.bgra

run --config "Config(-20)" "$filter" 40x6 in.bgra negative.bgra
[[ $status -eq 0 ]] || fail "Config(-20) exited $status: $(cat err.txt)"
grep -q "( threshold - -20 )$" out.txt || fail "Config(-20) list text: $(cat out.txt)"
grep -q '^script line: Config(-20)$' out.txt || fail "Config(-20) script line: $(cat out.txt)"
same_as_plain negative.bgra 40x6 in.bgra --threshold -20

# --- Standard input and output ("-")

# run_from FILE ARGS...: run, with FILE through a pipe as standard input.
run_from() {
  local from=$1
  shift
  cat "$from" | "${runner[@]}" "$program" "$@" >out.raw 2>err.raw
  status=${PIPESTATUS[1]}
  plain_output
}

# Frames through two pipes: standard output holds the plain kernel's frames
# and nothing else; all filterhost shows goes to standard error, with the
# count at the end, as a pipe's count is not known before. Standard input
# redirected from a file is read the same way.
run_from in.bgra "$filter" 40x6 - -
[[ $status -eq 0 ]] || fail "- -: exit $status: $(cat err.txt)"
cp out.raw piped.bgra && same_as_plain piped.bgra 40x6 in.bgra
grep -qxF "list text: $list_text" <(sed 's/^list text: */list text: /' err.txt) &&
  grep -q '^frames: *3 of 40x6 in ' err.txt || fail "- -: not all shown on stderr: $(cat err.txt)"
grep -q '^input:' err.txt && fail "- -: a count before the run of a pipe: $(cat err.txt)"
"${runner[@]}" "$program" "$filter" 40x6 - - <in.bgra >redirected.bgra 2>err.raw || fail "- - <in.bgra: $(cat err.raw)"
same_as_plain redirected.bgra 40x6 in.bgra
run_from in.bgra "$filter" 40x6 - from-pipe.bgra
[[ $status -eq 0 ]] && grep -q '^frames: *3 of 40x6 in ' out.txt || fail "- FILE: exit $status: $(cat out.txt err.txt)"
same_as_plain from-pipe.bgra 40x6 in.bgra

# A closed standard stream: under Wine one of its own files would stand in
# its place, so the runner refuses it. redirection | the stream
if [[ ${#runner[@]} -gt 0 ]]; then
  while IFS='|' read -r redirection stream; do
    eval "\"\${runner[@]}\" \"\$program\" \"\$filter\" 40x6 in.bgra - $redirection 2>err.raw" </dev/null >/dev/null
    status=$?
    tr -d '\r' <err.raw >err.txt
    [[ $status -eq 1 && $(cat err.txt) == "wine-run: standard $stream is closed, and Wine would put a file of its own there; give the program one (</dev/null or >/dev/null)" ]] ||
      fail "$redirection: exit $status: $(cat err.txt)"
  done <<'CASES'
>&-|output
<&-|input
CASES
fi

# A console as "-": filterhost says to use a pipe (Wine makes a terminal its
# console; what it draws there is its characters among control codes).
if [[ ${#runner[@]} -gt 0 ]] && command -v script >/dev/null; then
  for args in "- console.bgra" "in.bgra -"; do
    # shellcheck disable=SC2086
    script -qec "${runner[*]} $program $filter 40x6 $args" /dev/null </dev/null >console.raw
    status=$?
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.raw | tr -d '\r\n ' >console.txt
    [[ $status -ne 0 ]] && grep -Eq 'filterhost:(input|output)"-"istheconsole:send' console.txt ||
      fail "$args on a console: exit $status: $(cat console.txt)"
  done
  [[ ! -e console.bgra ]] || fail "a run from the console made its output"
fi

# The benchmark gives the same frames. The copy and the filter take turns to
# run first, so with an even count of runs the copy runs last on some frame:
# the output must still be the filter's.
for repeat in 2 3; do
  run --bench --repeat $repeat --config " Config( -20 ) ;" "$filter" 40x6 in.bgra bench.bgra
  [[ $status -eq 0 ]] && cmp -s bench.bgra negative.bgra || fail "--bench --repeat $repeat changed the output"
done
grep -Eq '^bench: +filter [0-9.]+ ms/frame, copy [0-9.]+ ms/frame, ratio filter/copy [0-9.]+' out.txt ||
  fail "--bench report: $(cat out.txt)"
grep -Eq '^bench best: +filter [0-9.]+ ms/frame, copy [0-9.]+ ms/frame, ratio filter/copy [0-9.]+' out.txt ||
  fail "--bench best report: $(cat out.txt)"
run --bench --repeat 2 --bench-format json "$filter" 40x6 in.bgra bench.bgra
[[ $status -eq 0 ]] && python3 -B "$here/bench_report.py" out.txt 40 6 3 2 ||
  fail "--bench-format json: $(cat out.txt err.txt)"
grep -q '^bench' out.txt && fail "--bench-format json also printed the text report"

# A saved script's whole line is taken as it stands, blanks and all.
for line in "VirtualDub.video.filters.instance[0].Config(100);" " VirtualDub.video.filters.instance[12].Config( 100 ) ;"; do
  run --config "$line" "$filter" 40x6 in.bgra saved.bgra
  [[ $status -eq 0 ]] && grep -q '^script line: Config(100)$' out.txt || fail "--config \"$line\": $(cat out.txt err.txt)"
  same_as_plain saved.bgra 40x6 in.bgra --threshold 100
done

# The ends of the 32-bit range are accepted and written back in full; the last
# of several lines wins.
for n in 2147483647 -2147483648; do
  run --config "Config(7)" --config "Config($n)" "$filter" 40x6 in.bgra edge.bgra
  [[ $status -eq 0 ]] && grep -q "^script line: Config($n)$" out.txt || fail "Config($n): $(cat out.txt err.txt)"
done

# --- Bad arguments: a plain message, a non-zero exit, and an existing output kept

: >empty.bgra
head -c 500 in.bgra >short.bgra
mkdir -p folder.bgra
existing kept.bgra

expect_failure "cannot open input" "$filter" 40x6 missing.bgra kept.bgra
expect_failure "folder" "$filter" 40x6 folder.bgra kept.bgra
expect_failure "is empty" "$filter" 40x6 empty.bgra kept.bgra
expect_failure "not a whole number of 40x6 frames" "$filter" 40x6 short.bgra kept.bgra
expect_failure "not a whole number of 40x5 frames" "$filter" 40x5 in.bgra kept.bgra
for size in 8 8x x6 8*6 8x6x2 ax6 8x6a " 8x6" -8x6 8x-6 +8x6 0x6 8x0 8x1 \
            99999x99999 2147483647x2147483647 4294967304x6 99999999999999999999x6; do
  expect_failure "size" "$filter" "$size" in.bgra kept.bgra
done
# Rows padded so far that the frame's bytes pass 2^64, and would wrap to a
# size that seems to fit.
expect_failure "size 2147483647x2147438648: a frame of that size would need more than 1 GiB" \
  --modulo 180008 "$filter" 2147483647x2147438648 in.bgra kept.bgra
# Script lines refused, each with the character where it goes wrong or the
# argument that is no integer: line | message (an extended regular expression).
while IFS='|' read -r line pattern; do
  expect_failure "$pattern" --config "$line" "$filter" 40x6 in.bgra kept.bgra
done <<'CASES'
Foo(1)|the filter has no script function named Foo$
config(1)|the filter has no script function named config$
Config(abc)|argument 1 of "Config\(abc\)" is not a 32-bit signed integer: "abc"$
Config(1.5)|argument 1 of "Config\(1\.5\)" is not a 32-bit signed integer: "1\.5"$
Config(0x10)|argument 1 of .* is not a 32-bit signed integer: "0x10"$
Config(2147483648)|argument 1 of .* is not a 32-bit signed integer: "2147483648"$
Config(-2147483649)|argument 1 of .* is not a 32-bit signed integer: "-2147483649"$
Config(99999999999999999999)|argument 1 of .* is not a 32-bit signed integer: "99999999999999999999"$
Config()|the filter's script function Config does not take 0 integer arguments$
Config(1,2)|the filter's script function Config does not take 2 integer arguments$
Config(1,)|"Config\(1,\)": character 10 is '\)' where an integer argument should be$
Config(1 2)|"Config\(1 2\)": character 10 is '2' where ',' or '\)' should be$
Config(100|"Config\(100": the line ends where ',' or '\)' should be$
Config|"Config": the line ends where '\(' after the name should be$
Config(1) x|"Config\(1\) x": character 11 is 'x' where the end of the line after '\)' should be$
Config(1)é|character 10 is 'é' where the end of the line after '\)' should be$
(1)|"\(1\)": character 1 is '\(' where a function name, as in Config\(100\), should be$
|"": the line ends where a function name, as in Config\(100\), should be$
VirtualDub.video.filters.instance[].Config(1)|character 11 is '\.' where '\(' after the name should be$
VirtualDub.audio.SetMode(1)|character 11 is '\.' where '\(' after the name should be$
CASES
while read -r pattern args; do
  # shellcheck disable=SC2086
  expect_failure "$pattern" $args "$filter" 40x6 in.bgra kept.bgra
done <<'CASES'
--modulo --modulo 6
--modulo --modulo -4
--rows --rows sideways
--buffer --buffer upside-down
--repeat --bench --repeat 0
--repeat.only --repeat 2
--bench-format.only --bench-format json
--bench-format --bench --bench-format xml
unknown.option --frobnicate
CASES
expect_failure "expected FILTER" "$filter" 40x6 in.bgra

# A failure part way, after a whole frame was written (a pipe that ends
# inside the second frame), leaves the existing output as it was and no
# partial file beside it.
rm -f late.fifo && mkfifo late.fifo
head -c $((40 * 6 * 4 + 100)) in.bgra >late.fifo &
expect_failure "ends inside frame 2" "$filter" 40x6 late.fifo kept.bgra
wait

# Standard input that is no whole number of frames, or no frames at all:
# piped file | message
head -c $((40 * 6 * 4 + 100)) in.bgra >cut.bgra
printf '\0\0\0\x20ftypisom' >video.mp4 && head -c 3000 /dev/zero >>video.mp4
while IFS='|' read -r from pattern; do
  run_from "$from" "$filter" 40x6 - kept.bgra
  [[ $status -ne 0 ]] && grep -Eq "^filterhost: $pattern" err.txt || fail "$from piped in: exit $status: $(cat err.txt)"
  check_kept "$from piped in"
done <<'CASES'
cut.bgra|input "-" ends inside frame 2: not a whole number of frames \(wrong size\?\)$
empty.bgra|input "-" is empty: no frames to filter$
video.mp4|input "-" is an MP4 or MOV video, not raw frames; .* ffmpeg -i VIDEO -vf scale=interl=1,format=bgra -f rawvideo -
CASES

# Files that are not raw frames: refused by what they are, with the line
# that converts them, before their size is looked at (one of them is a whole
# number of frames). file | first bytes | message
while IFS='|' read -r file head pattern; do
  { printf "$head"; head -c 4000 /dev/zero; } | head -c "${file#*-}" >"$file"
  expect_failure "$pattern" "$filter" 40x6 "$file" kept.bgra
done <<'CASES'
clip-1500|\0\0\0\x20ftypisom|input "clip-1500" is an MP4 or MOV video, not raw frames; convert it first, field by field as interlaced video needs: ffmpeg -i clip-1500 -vf scale=interl=1,format=bgra -f rawvideo in.bgra \(its size: ffprobe .* clip-1500\); raw frames all the same: give --raw-input$
clip-2880|\0\0\0\x20ftypisom|input "clip-2880" is an MP4 or MOV video, not raw frames
clip-1000|\x1a\x45\xdf\xa3|input "clip-1000" is a Matroska or WebM video, not raw frames; convert it first, field by field
clip-1001|RIFF\x10\0\0\0AVI LIST|input "clip-1001" is an AVI video, not raw frames; convert it first, field by field
clip-1002|\x89PNG\r\n\x1a\n|input "clip-1002" is a PNG picture, not raw frames; convert it first: ffmpeg -i clip-1002 -f rawvideo -pix_fmt bgra in.bgra; raw frames all the same: give --raw-input$
clip-1003|\xff\xd8\xff\xe0\0\x10JFIF|input "clip-1003" is a JPEG picture, not raw frames
clip-1004|\x7fELF\x02\x01\x01|input "clip-1004" is an ELF file \(a Linux or Unix program or library\), not raw frames; raw frames all the same: give --raw-input$
CASES

# Raw frames whose first pixels spell each signature go through with
# --raw-input, from a file and from a pipe: 3 frames of 40x6 each.
for head in '\0\0\0\x20ftypisom' '\x1a\x45\xdf\xa3' 'RIFF\x10\0\0\0AVI LIST' '\x89PNG\r\n\x1a\n' \
            '\xff\xd8\xff\xe0\0\x10JFIF' 'GIF89a' '\x7fELF\x02\x01\x01'; do
  { printf "$head"; head -c 4000 in.bgra; } | head -c 2880 >raw-looking.bgra
  run --raw-input "$filter" 40x6 raw-looking.bgra raw-out.bgra
  [[ $status -eq 0 ]] || fail "--raw-input, $head: exit $status: $(cat err.txt)"
  same_as_plain raw-out.bgra 40x6 raw-looking.bgra
  run_from raw-looking.bgra --raw-input "$filter" 40x6 - raw-piped.bgra
  [[ $status -eq 0 ]] && cmp -s raw-piped.bgra raw-out.bgra || fail "--raw-input, $head, piped: exit $status: $(cat err.txt)"
done

# The line the message gives converts a real video, and the size it says to
# find fits: the frames then go through.
if command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null; then
  mkdir -p convert && cp "$filter" convert/ && cd convert || exit 1
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=40x6:rate=25 -frames:v 3 -pix_fmt yuv420p "it's a clip.mp4" ||
    fail "ffmpeg could not make the video"
  run "$filter" 40x6 "it's a clip.mp4" out.bgra
  convert=$(sed -n 's/.* needs: \(ffmpeg .*\) (its size: \(ffprobe .*\)); raw frames .*$/\1/p' err.txt)
  probe=$(sed -n 's/.* needs: \(ffmpeg .*\) (its size: \(ffprobe .*\)); raw frames .*$/\2/p' err.txt)
  [[ $status -ne 0 && -n $convert && -n $probe ]] || fail "a real video: exit $status: $(cat err.txt)"
  probed=
  eval "$convert -nostdin -v error" && probed=$(eval "$probe") || fail "the message's lines failed: $convert; $probe"
  run "$(basename "$filter")" "$probed" in.bgra out.bgra
  [[ $status -eq 0 ]] && grep -q '^frames: *3 of 40x6 ' out.txt ||
    fail "the converted video, size ${probed:-none}: exit $status: $(cat out.txt err.txt)"
  cd .. || exit 1
else
  echo "note: no ffmpeg; the message's conversion line was not run"
fi

# The output is the input, by another name or as a standard stream (Wine's
# standard handles do not give GetFileInformationByHandle): refused before
# a byte is written, and the input kept. A file size limit keeps a run that
# reads its own output back from filling the disk. input output | redirections
while IFS='|' read -r files redirections; do
  cp in.bgra same.bgra
  (
    ulimit -f 1024
    eval "\"\${runner[@]}\" \"\$program\" \"\$filter\" 40x6 $files $redirections 2>err.raw" </dev/null
  )
  status=$?
  tr -d '\r' <err.raw >err.txt
  [[ $status -eq 1 ]] && grep -Eq '^filterhost: output "[^"]*" is the input file; choose another name$' err.txt ||
    fail "$files $redirections: exit $status: $(cat err.txt)"
  cmp -s in.bgra same.bgra || fail "$files $redirections: the input was changed"
done <<'CASES'
same.bgra ./same.bgra|>/dev/null
same.bgra -|>>same.bgra
- -|<same.bgra 1<>same.bgra
- same.bgra|<same.bgra
- ./same.bgra|<same.bgra
CASES

finish filterhost
