#!/bin/bash
# fendrel.dll as a Windows frei0r host loads it. Its export table holds the
# frei0r functions and nothing else, it needs only system DLLs and carries no
# link time (pe_check.py). Then frei0r_host_tests, under Wine, holds it to the
# native fendrel.so: the description and the frames' bytes that
# describe_effect writes out from the .so, and the plain form's bytes (marker
# opaque) on every frame case of the check harness. A copy stripped as the
# release strips it gives the same description and bytes.
# usage: frei0r_dll_test.sh FREI0R_HOST_TESTS.exe FENDREL.dll DESCRIBE_EFFECT FENDREL.so WORKDIR STRIP [RUNNER]
#   STRIP  the toolchain's strip, or - for none; RUNNER runs a Windows test
#          program (cmake/wine-test on Linux); none on Windows.
source "$(dirname "${BASH_SOURCE[0]}")/../../common/checks.sh"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
host=$1 dll=$2 describe=$3 native=$4 work=$5 strip=$6
runner=()
[[ -n ${7:-} ]] && runner=("$7")
enter_work "$work"

/usr/bin/python3 -B "$here/pe_check.py" "$dll" >pe.txt 2>&1 || fail "$(cat pe.txt)"
stripped=
if [[ $strip != - ]]; then
  stripped=$work/stripped/fendrel.dll
  mkdir -p stripped && "$strip" --strip-all -o "$stripped" "$dll" || fail "cannot strip $dll"
  /usr/bin/python3 -B "$here/pe_check.py" --stripped "$stripped" >pe.txt 2>&1 || fail "$(cat pe.txt)"
fi

if [[ ! -x $describe || ! -f $native ]]; then
  ((failures)) && finish "fendrel.dll"
  skip "the native effect $native or $describe is not built (a Windows-only build)"
fi
"$describe" "$native" native-description.txt native-digests.txt || fail "describe_effect on $native"
export FENDREL_NATIVE_DESCRIPTION=$work/native-description.txt FENDREL_NATIVE_DIGESTS=$work/native-digests.txt
"${runner[@]}" "$host" >host.txt 2>&1 || fail "frei0r_host_tests: $(tr -d '\r' <host.txt | grep -v '^\[ *\(RUN\|OK\) ')"
if [[ -n $stripped ]]; then
  FENDREL_FREI0R_DLL=$stripped "${runner[@]}" "$host" --gtest_filter='*Native*' >stripped.txt 2>&1 ||
    fail "frei0r_host_tests on the stripped DLL: $(tr -d '\r' <stripped.txt | grep -v '^\[ *\(RUN\|OK\) ')"
fi
finish "fendrel.dll"
