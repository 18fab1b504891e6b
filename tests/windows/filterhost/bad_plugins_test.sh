#!/bin/bash
# Libraries that are no filter, no Windows DLL at all (a Linux library, a
# picture, text), refuse, register wrongly, ask for absurd instance data or
# are built for the other bitness: each gets a plain message that says what
# happened and a non-zero exit, and no file is touched.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

pattern_clip in.bgra 16x4 2 1
existing out.bgra
python3 -B "$here/pe_header.py" pe-i386.vdf i386
python3 -B "$here/pe_header.py" pe-amd64.vdf amd64
if [[ $(program_bits) == 32 ]]; then
  other=pe-amd64.vdf own=32 other_bits=64
else
  other=pe-i386.vdf own=64 other_bits=32
fi
echo "not a library" >text.vdf
# The first bytes of a Linux library, of a picture, and of a DOS program
# that is no PE file, each padded past the 64 bytes the host reads.
pad() { head -c 100 /dev/zero >>"$1"; }
printf '\x7fELF\x02\x01\x01' >linux.so && pad linux.so
printf '\x89PNG\r\n\x1a\n' >picture.vdf && pad picture.vdf
printf 'MZ' >dos.vdf && pad dos.vdf

# library | message
while IFS='|' read -r library pattern; do
  expect_failure "$pattern" "$library" 16x4 in.bgra out.bgra
done <<CASES
missing.vdf|filter library "missing.vdf" not found
kernel32.dll|filter library "kernel32.dll" not found
text.vdf|text.vdf is not a Windows DLL \(it does not start as one\)
linux.so|linux.so is an ELF file \(a Linux or Unix program or library\), not a Windows DLL
picture.vdf|picture.vdf is a PNG picture, not a Windows DLL
dos.vdf|cannot load dos.vdf \(Windows error 193\)
$plugins/no_exports.dll|is not a filter library \(no VirtualdubFilterModuleInit2
$plugins/bad_filter_refuse.vdf|did not register a filter \(entry returned 1\)
$plugins/bad_filter_no_add.vdf|did not register a filter \(its entry returned 0 without calling add filter\)
$plugins/bad_filter_twice.vdf|called add filter 2 times; this host takes a library that registers exactly one filter
$plugins/bad_filter_size_negative.vdf|declares an instance data size of -1 bytes; the host allocates 0 to 16777216
$plugins/bad_filter_size_huge.vdf|declares an instance data size of 2147483647 bytes
$other|is a $other_bits-bit library and this host is $own-bit: run it with the $other_bits-bit filterhost$
CASES

# The real plug-in of the other bitness, where this build has one beside it.
if [[ -f $other_dll ]]; then
  expect_failure "is a $other_bits-bit library and this host is $own-bit: run it with the $other_bits-bit filterhost" \
    "$other_dll" 16x4 in.bgra out.bgra
else
  echo "note: no $other_dll; the other bitness checked on a made-up header only"
fi

finish "filterhost bad plug-ins"
