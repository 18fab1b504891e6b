# start_own_xvfb PROGRAM WIDTHxHEIGHT: starts an Xvfb of that screen on the
# first free display from :90 up, exports DISPLAY for it and keeps its
# process in $xvfb_pid, for stop_own_xvfb (the script's EXIT trap calls it).
# Sourced by scripts/dialog-screenshot and scripts/editors-screenshot; a
# script without a free display ends, saying so as PROGRAM.
xvfb_pid=""
start_own_xvfb() {
  local n
  for n in $(seq 90 130); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 "$2x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  [[ -n "$xvfb_pid" ]] || { echo "$1: no free display number" >&2; exit 1; }
  sleep 1
}

stop_own_xvfb() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  true
}
