#!/bin/bash
# scripts/release on two builds of the same sources in two scratch folders,
# one after the other, the second under another umask and time zone: the
# zips and the Debian packages are the same bytes. The builds leave the tests
# out and may not look for GoogleTest or Google Benchmark, so this also shows
# that the release needs neither.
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
rm -rf "$work"
