# Sourced by each filterhost test: its arguments, the shared checks, and a
# fresh work folder.
# usage: KIND_test.sh FILTERHOST.exe FENDREL.vdf PLUGINS_DIR PLAINFRAMES OTHER.vdf WORKDIR [RUNNER]
#   PLUGINS_DIR  the misbehaving libraries; PLAINFRAMES the native reference;
#   OTHER.vdf    the plug-in built for the other bitness (may be missing);
#   RUNNER       runs a Windows program (cmake/wine-run on Linux); none on Windows.
set -uo pipefail
program=$1 filter=$2 plugins=$3 plainframes=$4 other_dll=$5 work=$6
runner=()
[[ -n ${7:-} ]] && runner=("$7")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../command_test.sh"
frames() { python3 "$here/frames.py" "$@"; }
# Names outside the ANSI code page reach Wine intact only from a UTF-8 locale.
export LC_ALL=C.UTF-8
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# skip REASON: ends the test as skipped (ctest's SKIP_RETURN_CODE).
skip() {
  echo "SKIPPED: $*"
  exit 77
}

# same_as_plain OUTPUT INPUT SIZE [PLAINFRAMES OPTIONS...]: OUTPUT holds
# exactly what the plain kernel makes of INPUT.
same_as_plain() {
  local output=$1 input=$2 size=$3; shift 3
  "$plainframes" "$@" "$size" "$input" plain.bgra || { fail "plainframes $* $size $input failed"; return 1; }
  cmp -s "$output" plain.bgra
}

need_plainframes() {
  [[ -x $plainframes ]] || skip "the native reference $plainframes is not built (a Windows-only build)"
}
