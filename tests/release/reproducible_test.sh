#!/bin/bash
# scripts/release on two builds of the same sources in two scratch folders,
# one after the other, the second under another umask and time zone: the
# zips and the Debian packages are the same bytes. The builds leave the tests
# out and may not look for GoogleTest or Google Benchmark, so this also shows
# that the release needs neither. Then the zip's frei0r folders: each
# fendrel.dll stripped, of its bitness, with the frei0r exports only
# (pe_check.py), the frei0r effect's descriptions only, listed in the editors
# (the build's Windows set: the installed ones, which the native filter's
# build hides, but for the hiding), and each
# folder where the editors' own Debian packages put theirs under /usr
# (kdenlive-data, shotcut-data and frei0r-plugins, where they are
# installed): the layout the zip gives for their install folders on Windows,
# which this cannot try.
#   reproducible_test.sh SOURCE_DIR WORK_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
# Each step stops the test at its first failure.
set -e
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work/wine"
# The release's Wine prefix, in each build folder, is one prefix for both:
# making one takes longer than the rest of the test. It is large, so it goes
# whatever the result.
trap 'rm -rf "$work/wine"' EXIT

for side in a b; do
  cmake -S "$src" -B "$work/$side" -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON --no-warn-unused-cli \
    >"$work/$side-configure.log" 2>&1 ||
    { echo "FAIL: configuring without the test libraries:" >&2; tail -n 20 "$work/$side-configure.log" >&2; exit 1; }
  ln -s "$work/wine" "$work/$side/wine-scripts"
done

release() {
  local side=$1
  if ! BUILD_DIR=$work/$side JOBS=4 "$src/scripts/release" >"$work/$side-release.log" 2>&1; then
    echo "FAIL: scripts/release in $side:" >&2
    tail -n 20 "$work/$side-release.log" >&2
    exit 1
  fi
}
release a
(umask 0077 && TZ=Pacific/Chatham release b)

read -r version <"$work/a/version.txt"
same=true
for file in "fendrel-$version.zip" "frei0r-plugin-fendrel_${version}_$(dpkg --print-architecture).deb"; do
  if ! cmp "$work/a/$file" "$work/b/$file"; then
    same=false
  fi
done
if ! $same; then
  echo "FAIL: two releases of the same sources differ; the SHA-256 each printed:" >&2
  diff <(grep '^  ' "$work/a-release.log" | sed "s|$work/a||") \
       <(grep '^  ' "$work/b-release.log" | sed "s|$work/b||") >&2 || true
  exit 1
fi
echo "PASS: fendrel-$version.zip and the package are the same bytes from both builds"

# The zip's frei0r folders.
unzip -q "$work/a/fendrel-$version.zip" -d "$work/unzipped"
top=$work/unzipped/fendrel-$version
cmake --install "$work/a" --prefix "$work/installed" >/dev/null
for bits in 32 64; do
  folder=frei0r$bits dir=$top/frei0r$bits
  /usr/bin/python3 -B "$src/tests/windows/frei0r_host/pe_check.py" --stripped --bits "$bits" \
    "$dir/lib/frei0r-1/fendrel.dll" || fail "$folder: the DLL as shipped"
  # The frei0r effect's descriptions only, listed: Windows has no native MLT
  # filter. They are the installed ones but for the hiding.
  diff -r "$dir/share" "$work/a/editors/windows/share" >/dev/null ||
    fail "$folder: the descriptions are not the build's Windows set (editors/windows/share)"
  grep -q 'type="hidden"' "$dir/share/kdenlive/effects/frei0r_fendrel.xml" &&
    fail "$folder: Kdenlive's description hides the effect"
  grep -qx '    isHidden: false' "$dir/share/shotcut/qml/filters/fendrel/meta.qml" ||
    fail "$folder: Shotcut's description does not list the effect"
  diff <(sed 's/ type="hidden"//' "$work/installed/share/kdenlive/effects/frei0r_fendrel.xml") \
       "$dir/share/kdenlive/effects/frei0r_fendrel.xml" >/dev/null ||
    fail "$folder: Kdenlive's description is not the installed one listed"
  diff <(sed 's/isHidden: true/isHidden: false/' "$work/installed/share/shotcut/qml/filters/fendrel/meta.qml") \
       "$dir/share/shotcut/qml/filters/fendrel/meta.qml" >/dev/null &&
    cmp -s "$work/installed/share/shotcut/qml/filters/fendrel/ui.qml" "$dir/share/shotcut/qml/filters/fendrel/ui.qml" ||
    fail "$folder: Shotcut's description is not the installed one listed"
  [[ $(cd "$dir" && find . -type f | LC_ALL=C sort | tr '\n' ' ') == \
     "./lib/frei0r-1/fendrel.dll ./share/kdenlive/effects/frei0r_fendrel.xml ./share/shotcut/qml/filters/fendrel/meta.qml ./share/shotcut/qml/filters/fendrel/ui.qml " ]] ||
    fail "$folder holds other files: $(cd "$dir" && find . -type f | tr '\n' ' ')"
done
# Where the editors' packages put their own: the same folders under /usr.
for place in "lib/frei0r-1:frei0r-plugins:*.so" "share/kdenlive/effects:kdenlive-data:frei0r_*.xml" \
             "share/shotcut/qml/filters:shotcut-data:*/meta*.qml"; do
  IFS=: read -r folder package pattern <<<"$place"
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    echo "NOTE: $package is not installed: /usr/$folder not compared"
    continue
  fi
  # The list is read whole first: grep -q stops at its first match, and a
  # dpkg still writing would then fail the pipe.
  listed=$(dpkg -L "$package")
  grep -qx "/usr/$folder/${pattern//\*/[^/]*}" <<<"$listed" ||
    fail "$package has no $pattern in /usr/$folder, where the zip's folders put ours"
done
((failures)) && finish "release"
rm -rf "$work"
