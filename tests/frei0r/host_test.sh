# What the tests of fendrel.so in its hosts share; sourced by each after it
# has set work (its own folder) and plain (the plainframes tool). The
# reference is always plainframes: the plain kernel over the same frames seen
# from the bottom row up, as VirtualDub hands them over.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# clip NAME WIDTHxHEIGHT [FRAMES]: NAME.bgra, a moving testsrc2 picture woven
# into interlaced frames, cut to the size (so any size works, odd ones too).
clip() {
  local name=$1 size=$2 frames=${3:-3}
  local w=${size%x*} h=${size#*x}
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=$(((w + 1) / 2 * 2 + 2))x$(((h + 1) / 2 * 2 + 2)):rate=50" \
    -vf "tinterlace=mode=interleave_top,format=bgra,crop=$w:$h:0:0" -frames:v "$frames" \
    -f rawvideo -pix_fmt bgra "$name.bgra" || fail "cannot make the clip $name $size"
}

# same OUTPUT SIZE INPUT [PLAINFRAMES OPTIONS...]: OUTPUT equals plainframes
# on INPUT byte for byte.
same() {
  local out=$1 size=$2 in=$3
  shift 3
  if ! "$plain" "$@" "$size" "$in" "$out.expected"; then
    fail "plainframes $* $size $in"
  elif ! cmp -s "$out" "$out.expected"; then
    fail "$out ($size, plainframes $*) differs: $(cmp "$out" "$out.expected" 2>&1 | head -1)"
  fi
}

# finish NAME: a pass line, or the count of failures and a non-zero exit.
finish() {
  if ((failures)); then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "all $1 checks passed"
}
