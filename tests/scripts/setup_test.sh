#!/bin/bash
# scripts/setup with stand-ins for dpkg-query, dpkg, apt-get, id and sudo on
# a PATH of their own, so it needs neither root nor the network: what it runs
# (as root, through sudo) or, as another user without sudo, the commands it
# says to run as root instead, with a non-zero exit and nothing run.
# usage: setup_test.sh SCRIPTS/SETUP WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
setup=$(realpath "$1") work=$2
enter_work "$work"

# The stand-ins log each command they are given to $PWD/log. dpkg-query says
# that the packages in $MISSING are not installed; dpkg lists $FOREIGN as the
# foreign architectures; id -u says $USER_ID.
mkdir bin
for tool in grep dirname env; do ln -s "$(command -v "$tool")" bin/; done
cat >bin/dpkg-query <<'STANDIN'
#!/bin/bash
for p in $MISSING; do [[ ${!#} == "$p" ]] && exit 1; done
echo "install ok installed"
STANDIN
cat >bin/dpkg <<'STANDIN'
#!/bin/bash
[[ $1 == --print-foreign-architectures ]] && { [[ -n $FOREIGN ]] && echo "$FOREIGN"; exit 0; }
echo "dpkg $*" >>"$LOG"
STANDIN
cat >bin/apt-get <<'STANDIN'
#!/bin/bash
echo "apt-get $* ($DEBIAN_FRONTEND)" >>"$LOG"
STANDIN
cat >bin/id <<'STANDIN'
#!/bin/bash
echo "$USER_ID"
STANDIN
cat >sudo <<'STANDIN'
#!/bin/bash
echo "sudo" >>"$LOG"
exec "$@"
STANDIN
chmod +x bin/* sudo

# user id | sudo there | packages missing | foreign architectures | exit status | the log, lines joined by ";"
while IFS='|' read -r user_id has_sudo missing foreign want_status want_log; do
  what="uid $user_id, sudo $has_sudo, missing \"$missing\", foreign \"$foreign\""
  rm -f log bin/sudo && : >log
  [[ $has_sudo == yes ]] && ln -s "$PWD/sudo" bin/sudo
  PATH=$PWD/bin USER_ID=$user_id MISSING=$missing FOREIGN=$foreign LOG=$PWD/log \
    "$setup" >out.txt 2>err.txt
  status=$?
  got_log=$(paste -sd ';' log)
  [[ $status == "$want_status" ]] || fail "$what: exit $status, expected $want_status: $(cat err.txt)"
  [[ $got_log == "$want_log" ]] || fail "$what: ran \"$got_log\", expected \"$want_log\""
  [[ -s out.txt ]] && fail "$what: wrote to stdout: $(cat out.txt)"
  if [[ $want_status == 0 && -z $missing ]]; then
    [[ -s err.txt ]] && fail "$what: said something with nothing to install: $(cat err.txt)"
  elif [[ $want_status == 0 ]]; then
    grep -qx "setup: installing $missing" err.txt || fail "$what: no line of what it installs: $(cat err.txt)"
  fi
done <<'CASES'
1000|no|||0|
1000|yes|melt zip|i386|0|sudo;apt-get update -q (noninteractive);sudo;apt-get install -y -q --no-install-recommends melt zip (noninteractive)
0|no|melt||0|dpkg --add-architecture i386;apt-get update -q (noninteractive);apt-get install -y -q --no-install-recommends melt (noninteractive)
1000|no|wine32:i386 melt||1|
CASES

# The last case's message: the missing packages and every command to run as root.
cat >want.txt <<'WANT'
setup: missing wine32:i386 melt
setup: there is no sudo to install them with; as root, run:
  dpkg --add-architecture i386
  apt-get update -q
  apt-get install -y -q --no-install-recommends wine32:i386 melt
WANT
cmp -s err.txt want.txt || fail "the message without sudo: $(diff want.txt err.txt)"

finish setup
