#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual X display of its own, in a Wine
# prefix of its own: Wine's desktop process, which every window of the prefix
# depends on, then lives on this display even while other tests use Wine
# without one. Stops both afterwards. Exits 77 (skipped) when Xvfb or Wine is
# not installed.
# Usage: wine_on_display.sh PROGRAM.exe [ARGS...]
set -euo pipefail

for tool in Xvfb wine wineserver; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/lumivo-display.XXXXXX)
xvfb_pid=""
cleanup() {
  if [ -d "$work/wine" ]; then
    WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
    WINEPREFIX=$work/wine wineserver -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for ((i = 0; i < 100; i++)); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
export WINEPREFIX=$work/wine WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init >"$work/wineboot.log" 2>&1 || { echo "the Wine prefix could not be made" >&2; exit 1; }
code=0
wine "$@" || code=$?
exit "$code"
