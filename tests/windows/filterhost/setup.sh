# The preamble of the filterhost tests, sourced by each: the shared checks,
# its arguments and a fresh work folder.
# usage: KIND_test.sh FILTERHOST.exe FENDREL.vdf PLUGINS_DIR PLAINFRAMES OTHER.vdf WORKDIR [RUNNER]
#   PLUGINS_DIR  the misbehaving libraries; PLAINFRAMES the native reference;
#   OTHER.vdf    the plug-in built for the other bitness (may be missing);
#   RUNNER       runs a Windows program (cmake/wine-run on Linux); none on Windows.
source "$(dirname "${BASH_SOURCE[0]}")/../../common/checks.sh"
program=$1 filter=$2 plugins=$3 plainframes=$4 other_dll=$5 work=$6
runner=()
[[ -n ${7:-} ]] && runner=("$7")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Names outside the ANSI code page reach Wine intact only from a UTF-8 locale.
export LC_ALL=C.UTF-8
enter_work "$work"

need_plainframes() {
  [[ -x $plainframes ]] || skip "the native reference $plainframes is not built (a Windows-only build)"
}
