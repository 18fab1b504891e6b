#!/bin/bash
# Names that the 8-bit functions would map to other files (characters outside
# the ANSI code page), names that cannot be written, names that would reach
# another file or a device (bytes that are not UTF-8, Windows device names,
# the process's own streams), and stale partial outputs that are links: each
# either works, with exactly the plain kernel's frames in the file named, or
# fails plainly before anything is opened, leaving every existing file as it
# was and no partial file. No case opens a real device.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
need_plainframes

pattern_clip in.bgra 16x4 2 1
"$plainframes" 16x4 in.bgra plain.bgra || exit 1
# Look-alikes the 8-bit functions would pick instead.
existing O.bgra
existing a.bgra
existing out.bgra
mkdir -p folder.bgra taken
mkdir -p taken/out.bgra.partial
cp in.bgra "вход Ω.bgra"
cp "$filter" "фильтр Ω.vdf"

# Names that work: filter | input | output
while IFS='|' read -r library input output; do
  rm -f "$output"
  run "$library" 16x4 "$input" "$output"
  if [[ $status -ne 0 ]]; then
    fail "$library | $input | $output: exit $status: $(cat err.txt)"
  elif ! cmp -s "$output" plain.bgra; then
    fail "$library | $input | $output: not the plain kernel's frames"
  fi
  check_kept "$library | $input | $output"
done <<CASES
$filter|in.bgra|Ω.bgra
$filter|вход Ω.bgra|ä ω.bgra
фильтр Ω.vdf|вход Ω.bgra|out Ω 日本.bgra
$filter|in.bgra|with space.bgra
CASES

# Names that fail: output | message
while IFS='|' read -r output pattern; do
  expect_failure "$pattern" "$filter" 16x4 in.bgra "$output"
  [[ $output == */* || ! -e $output || -n ${existing_sum[$output]:-} || -d $output ]] ||
    fail "$output: a file was made under a name that failed"
done <<'CASES'
no/such/folder/out.bgra|cannot write output "no/such/folder/out.bgra"
folder.bgra|output "folder.bgra" is a folder, not a file
taken/out.bgra|cannot write output "taken/out.bgra" \(cannot create taken/out.bgra.partial\)
CASES
# A left-over partial output given as the input is not overwritten by the run.
cp in.bgra again.bgra.partial
run "$filter" 16x4 again.bgra.partial again.bgra
[[ $status -ne 0 ]] && grep -q '^filterhost: input "again.bgra.partial" is again.bgra.partial, which this run would write' err.txt ||
  fail "a partial file as the input: exit $status: $(cat err.txt)"
cmp -s again.bgra.partial in.bgra || fail "the input again.bgra.partial was changed"
rm -f again.bgra.partial
expect_failure 'filter library "nö.vdf" not found' "nö.vdf" 16x4 in.bgra out.bgra
expect_failure 'cannot open input "ñ.bgra"' "$filter" 16x4 ñ.bgra out.bgra

# Refused before anything is opened: filter | input | output | message.
# A byte that is not UTF-8 (\xff) reaches the program as U+FFFD: files named
# with that character stand ready to be taken for the names given.
bad=$'\xff' replacement=$'\xef\xbf\xbd'
existing "$replacement.bgra"
cp in.bgra "$replacement-in.bgra"
cp "$filter" "$replacement.vdf"
mkdir -p sub
# Windows drops a dot or a space at the end of a part of a name: clip.bgra
# stands ready to be taken for each.
existing clip.bgra
trailing='ends a part in a dot or a space, which Windows drops, so it would name another file; leave them out$'
device='is a Windows device name \(CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, with any extension\), not a file'
fffd='holds U\+FFFD, the character that stands for bytes that are not valid text in the system.s encoding'
own='names a stream of the process that opens it, and under Wine another process opens it: use - for standard'
cases="$filter|in.bgra|clip.bgra |output \"clip.bgra \" $trailing
$filter|in.bgra|clip.bgra.|output \"clip.bgra.\" $trailing
$filter|in.bgra|clip.bgra. .|output \"clip.bgra. .\" $trailing
$filter|in.bgra|sub./clip.bgra|output \"sub./clip.bgra\" $trailing
$filter|in.bgra |out.bgra|input \"in.bgra \" $trailing
$filter.|in.bgra|out.bgra|filter library \"$filter.\" $trailing
$filter|in.bgra|com1.bgra|output \"com1.bgra\" $device
$filter|in.bgra|aux|output \"aux\" $device
$filter|in.bgra|CON|output \"CON\" $device
$filter|in.bgra|Lpt9.x.bgra|output \"Lpt9.x.bgra\" $device
$filter|in.bgra|prn .bgra|output \"prn .bgra\" $device
$filter|in.bgra|conout\$|output \"conout\\\$\" $device
$filter|in.bgra|COM¹.bgra|output \"COM¹.bgra\" $device
$filter|in.bgra|sub/aux.bgra|output \"sub/aux.bgra\" $device
$filter|aux.bgra|out.bgra|input \"aux.bgra\" $device
con.vdf|in.bgra|out.bgra|filter library \"con.vdf\" $device
$filter|in.bgra|$bad.bgra|output \"$replacement.bgra\" $fffd
$filter|$bad-in.bgra|out.bgra|input \"$replacement-in.bgra\" $fffd
$bad.vdf|in.bgra|out.bgra|filter library \"$replacement.vdf\" $fffd"
# The process's own streams mean something only under Wine.
if [[ ${#runner[@]} -gt 0 ]]; then
  cases+="
$filter|in.bgra|/dev/stdout|output \"/dev/stdout\" $own
$filter|in.bgra|/dev/stderr|output \"/dev/stderr\" $own
$filter|in.bgra|/dev/fd/1|output \"/dev/fd/1\" $own
$filter|in.bgra|Z:/dev/stdout|output \"Z:/dev/stdout\" $own
$filter|in.bgra|/proc/self/fd/1|output \"/proc/self/fd/1\" $own
$filter|/dev/stdin|out.bgra|input \"/dev/stdin\" $own
$filter|/dev/fd/0|out.bgra|input \"/dev/fd/0\" $own"
fi
while IFS='|' read -r library input output pattern; do
  expect_failure "$pattern" "$library" 16x4 "$input" "$output"
  [[ $output == /* || $output == Z:* || ! -e $output || -n ${existing_sum[$output]:-} ]] ||
    fail "$output: a file was made under a name that was refused"
done <<<"$cases"
cmp -s "$replacement-in.bgra" in.bgra || fail "$replacement-in.bgra was changed"
# The device forms of names, with either slash, are refused like the device
# names; \\?\ before a drive is a file's long name, and works.
while IFS='|' read -r output; do
  expect_failure 'is a Windows device path \(.*\), not a file; of the devices only NUL is taken$' \
    "$filter" 16x4 in.bgra "$output"
  grep -qF "output \"$output\" is" err.txt || fail "$output: the message does not name it: $(cat err.txt)"
done <<'CASES'
\\.\COM10
//./COM10
\\.\C:
\\.\
\\?\COM10
\\?\GLOBALROOT\Device\Null
\??\COM10
CASES
if [[ ${#runner[@]} -gt 0 ]]; then
  run "$filter" 16x4 in.bgra '\\?\Z:'"${PWD//\//\\}"'\long.bgra'
  [[ $status -eq 0 ]] && cmp -s long.bgra plain.bgra || fail "a \\\\?\\Z: name: exit $status: $(cat err.txt)"
fi
[[ ! -e sub/clip.bgra ]] || fail "sub./clip.bgra made sub/clip.bgra"
# Characters that Windows takes in no name, and an empty name: each said so
# on one line, the name's control characters shown as escapes. name | as shown
forbidden='holds a character that Windows takes in no file name \(< > : " \| \? \* or a control character\); rename the file$'
names=('x?y.bgra' 'x*y.bgra' 'x"y.bgra' 'x<y.bgra' 'x>y.bgra' 'x|y.bgra' 'sub/x:y.bgra' $'x\ny.bgra' $'x\ry.bgra')
shown=('x?y.bgra' 'x*y.bgra' 'x"y.bgra' 'x<y.bgra' 'x>y.bgra' 'x|y.bgra' 'sub/x:y.bgra' 'x\ny.bgra' 'x\ry.bgra')
for i in "${!names[@]}"; do
  expect_failure "$forbidden" "$filter" 16x4 in.bgra "${names[i]}"
  grep -qF "output \"${shown[i]}\" holds" err.txt && [[ $(wc -l <err.txt) -eq 1 ]] ||
    fail "${shown[i]}: not one line that names it: $(cat err.txt)"
done
expect_failure 'output "" is empty: give a file.s name$' "$filter" 16x4 in.bgra ""
expect_failure 'input "" is empty: give a file.s name$' "$filter" 16x4 "" out.bgra
# DEL is a character of a name, shown as an escape where a message names it.
expect_failure 'cannot write output "no/such/x\\x7Fy.bgra"' "$filter" 16x4 in.bgra $'no/such/x\x7fy.bgra'

# NUL is the one device written, under any extension: no file is made.
for output in NUL nul nul.bgra '\\.\NUL' '//./nul'; do
  run "$filter" 16x4 in.bgra "$output"
  [[ $status -eq 0 && ! -e $output ]] || fail "output $output: exit $status: $(cat err.txt)"
done

# A stale partial output that is a link to another file: that file is never
# written, moved or removed. A symbolic link is left as it is, and the run
# refused (under Wine removing a link removes the file it points to); one that
# points nowhere gets nothing made at its end; a hard link is only a name,
# removed before the run makes its own.
existing victim.txt
ln -s victim.txt linked.bgra.partial
expect_failure 'cannot write output "linked.bgra": linked.bgra.partial is a link, which is neither written through nor removed; remove it first$' \
  "$filter" 16x4 in.bgra linked.bgra
[[ -L linked.bgra.partial && ! -e linked.bgra ]] || fail "the symbolic link or the output changed"
ln -s nowhere.bgra dangling.bgra.partial
expect_failure 'cannot write output "dangling.bgra" \(cannot create dangling.bgra.partial\)$' \
  "$filter" 16x4 in.bgra dangling.bgra
[[ ! -e nowhere.bgra && ! -e dangling.bgra ]] || fail "a file was made through a link that points nowhere"
rm -f linked.bgra.partial dangling.bgra.partial
# The same link in folders so deep that the partial file's full Windows name
# reaches and passes MAX_PATH (260) and twice that: the link test works at
# any length. The number is the length of that name (Z: and the Unix path).
# deep_name LENGTH NAME: a path under the work folder, its folders made,
# whose last part is NAME and whose Windows name has LENGTH characters.
deep_name() {
  python3 -B - "$@" <<'PY'
import os, sys
length, name = int(sys.argv[1]), sys.argv[2]
left, parts = length - len("Z:") - len(os.getcwd()) - len("/") - len(name), []
while left > 0:
    part = min(200, left) - (2 if left - min(200, left) == 1 else 0)
    parts.append("d" * (part - 1))
    left -= part
os.makedirs(os.path.join(*parts) if parts else ".", exist_ok=True)
print(os.path.join(*parts, name))
PY
}
for length in 257 260 261 400 600; do
  deep=$(deep_name "$length" deep.bgra.partial)
  ln -s "$work/victim.txt" "$deep"
  expect_failure "$deep is a link, which is neither written through nor removed" \
    "$filter" 16x4 in.bgra "${deep%.partial}"
  [[ -L $deep && ! -e ${deep%.partial} ]] || fail "a link $length characters long, or the output beside it, changed"
  rm -f "$deep"
  run "$filter" 16x4 in.bgra "${deep%.partial}"
  [[ $status -eq 0 ]] && cmp -s "${deep%.partial}" plain.bgra || fail "an output $length characters deep: $(cat err.txt)"
  rm -rf "${deep%%/*}"
done
# Runs that work: a hard link as the stale partial file, a plain stale one,
# and an output that is itself a symbolic link (the link is replaced).
while IFS='|' read -r output make; do
  eval "$make"
  run "$filter" 16x4 in.bgra "$output"
  [[ $status -eq 0 && ! -L $output ]] && cmp -s "$output" plain.bgra ||
    fail "$output: exit $status, not the plain kernel's frames in a file of its own: $(cat err.txt)"
  check_kept "$output"
done <<'CASES'
hard.bgra|ln victim.txt hard.bgra.partial
stale.bgra|echo "stale frames" >stale.bgra.partial
symbolic.bgra|ln -s victim.txt symbolic.bgra
CASES

finish "filterhost bad names"
