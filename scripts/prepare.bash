# The preamble of scripts/demo, scripts/release, scripts/test and
# scripts/dialog-screenshot, sourced by each: from the top of the tree, it
# installs what is missing and builds the native and both Windows sides in
# $BUILD_DIR (default build), which $build names as an absolute path. JOBS
# sets the build's parallel jobs. The project's Python package (python/) is
# on PYTHONPATH for what the script runs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=$(realpath -m -- "${BUILD_DIR:-build}")
jobs=${JOBS:-$(nproc)}
export PYTHONPATH=$PWD/python${PYTHONPATH:+:$PYTHONPATH}
scripts/setup
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs"

# Runs Wine in a prefix of the script's own under the build folder, and on
# exit waits for that prefix's server to end (ending it after a while), so
# that the script leaves no Wine process behind and shares none with the tests.
use_own_wine_prefix() {
  export WINEPREFIX=$build/wine-scripts
  trap stop_own_wine_server EXIT
}

stop_own_wine_server() {
  command -v wineserver >/dev/null || return 0
  timeout 20 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null || true
}
