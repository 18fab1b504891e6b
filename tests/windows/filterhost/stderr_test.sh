#!/bin/bash
# A pipe on filterhost's stderr sees its end when the run ends, also where
# the run has to start Wine's server and services for the prefix.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
[[ ${#runner[@]} -gt 0 ]] || skip "no Wine: the streams are the program's own"
pattern_clip in.bgra 40x6 3 1

# Where none runs for the prefix, wine-run starts them holding none of the
# caller's streams. Beside other tests' runs a server may be running all
# along, or end just as this run starts and be started again by it, which
# then holds stderr (docs/filterhost.md tells of it): so this test runs
# alone, and the lock beside the prefix keeps the two bitnesses apart.
prefix=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/fendrel/wine-$(cd "$checks_root" && pwd | cksum | cut -d ' ' -f 1)}
(
  flock 8
  WINEPREFIX=$prefix timeout 20 wineserver -w 8>&- || echo "note: Wine's server kept running for other runs"
  started=$(date +%s%N)
  { "${runner[@]}" "$program" "$filter" 40x6 in.bgra held.bgra >/dev/null 8>&-; date +%s%N >wine-run-ended.txt; } 2>&1 |
    cat >/dev/null
  seen=$(date +%s%N) ended=$(cat wine-run-ended.txt)
  ((seen - ended < 500000000)) || { echo "FAIL: stderr's reader saw its end $(((seen - started) / 1000000)) ms" \
    "after the start, the run ended after $(((ended - started) / 1000000)) ms"; exit 1; }
) 8>"$prefix.stderr-test.lock" || failures=$((failures + 1))

finish filterhost
