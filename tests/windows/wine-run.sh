#!/bin/sh
# Runs one Windows program under wine: wine-run.sh PREFIX PROGRAM [ARGS...]
# PREFIX is the build folder's own wine prefix, created on first use (about ten seconds);
# wine-run.sh PREFIX --prepare only creates it. One wineserver is kept for a minute after the
# last program, so each test costs milliseconds instead of seconds.
set -eu
prefix=$1
shift
case $prefix in
/*) ;;
*) prefix=$PWD/$prefix ;; # wine takes absolute prefixes only
esac
export WINEPREFIX="$prefix"
export WINEDEBUG=-all

mkdir -p "$(dirname "$prefix")"
# Under the lock, so parallel tests neither create the prefix twice nor start two servers; the
# lock is not handed down, or the server would hold it for its whole life.
# wine's background services live as long as the server: they are started here with their
# output closed, or they would hold a test's output pipe open after the test has ended.
flock --close "$prefix.lock" sh -c '
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 </dev/null
    wineserver --wait
  fi
  if wineserver --persistent=60 >/dev/null 2>&1 </dev/null; then
    wineboot >/dev/null 2>&1 </dev/null
  fi'
if [ "${1-}" = "--prepare" ]; then
  exit 0
fi
exec wine "$@"
