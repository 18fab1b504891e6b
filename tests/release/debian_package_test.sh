#!/bin/bash
# The Debian package of the frei0r plug-in, made by CPack from a build of its
# own (the plug-in only, so that the test builds nothing in the tree under
# test): lintian finds no error and no warning in it, and it holds fendrel.so
# in /usr/lib/frei0r-1, where Debian's FFmpeg, MLT and GStreamer look, the
# native MLT filter in MLT's module and data folders (as pkg-config names
# them) with the editors' descriptions of it, MLT and libswscale in its
# Depends, and the copyright file and the changelog of its version; and the
# fendrel command, which runs from the unpacked package, looks for fendrel.so
# in /usr/lib/frei0r-1 and has a man page with every option of its --help.
#   debian_package_test.sh SOURCE_DIR WORK_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
# Each step stops the test at its first failure.
set -e
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

cmake -S "$src" -B build -DBUILD_TESTING=OFF -DFENDREL_WINDOWS=OFF >build.log
cmake --build build -j2 --target fendrel_frei0r >>build.log
(cd build && cpack -G DEB >>../build.log)
read -r version <build/version.txt
deb=$(ls build/frei0r-plugin-fendrel_"$version"_*.deb)

lintian --fail-on error,warning "$deb" || { echo "FAIL: lintian finds fault with $deb" >&2; exit 1; }

dpkg-deb -c "$deb" | awk '{ print $1, $NF }' >contents.txt
docs=usr/share/doc/frei0r-plugin-fendrel
modules=$(pkg-config --variable=moduledir mlt-framework-7)
mltdata=$(pkg-config --variable=mltdatadir mlt-framework-7)
for want in "-rw-r--r-- ./usr/lib/frei0r-1/fendrel.so" "-rw-r--r-- ./$docs/copyright" \
            "-rw-r--r-- ./$docs/changelog.gz" "-rw-r--r-- .$modules/libmltfendrel.so" \
            "-rw-r--r-- .$mltdata/fendrel/filter_fendrel.yml" "-rw-r--r-- ./usr/share/kdenlive/effects/fendrel.xml" \
            "-rw-r--r-- ./usr/share/shotcut/qml/filters/deinterlace_fendrel/ui.qml" "-rwxr-xr-x ./usr/bin/fendrel" \
            "-rw-r--r-- ./usr/share/man/man1/fendrel.1.gz"; do
  grep -qxF -- "$want" contents.txt || { echo "FAIL: no \"$want\" in the package:" >&2; cat contents.txt >&2; exit 1; }
done
dpkg-deb -x "$deb" root
cmp "root/$docs/copyright" "$src/LICENSE" || { echo "FAIL: the copyright file is not the licence" >&2; exit 1; }
[[ $(zcat "root/$docs/changelog.gz" | head -n 1) == "frei0r-plugin-fendrel ($version) unstable; urgency=medium" ]] ||
  { echo "FAIL: the changelog's entry is not for version $version" >&2; exit 1; }
grep -qx 'FREI0R_DIR = "/usr/lib/frei0r-1"' root/usr/share/fendrel/fendrel_command/settings.py ||
  { echo "FAIL: the packaged fendrel does not look for the effect in /usr/lib/frei0r-1" >&2; exit 1; }
root/usr/bin/fendrel --help >help.txt || { echo "FAIL: the packaged fendrel --help fails" >&2; exit 1; }
zcat root/usr/share/man/man1/fendrel.1.gz | sed 's/\\-/-/g' >man.txt
for option in $(grep -oE -- '--[a-z-]+' help.txt | sort -u); do
  grep -qF -- "$option" man.txt || { echo "FAIL: the man page lacks $option" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libmlt7* && $depends == *libswscale6* ]] || { echo "FAIL: Depends names no MLT or libswscale: $depends" >&2; exit 1; }
[[ $depends == *ffmpeg* ]] || { echo "FAIL: the package does not depend on ffmpeg" >&2; exit 1; }
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || { echo "FAIL: the package's version is not $version" >&2; exit 1; }
echo "PASS: $deb"
