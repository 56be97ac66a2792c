#!/usr/bin/env bash
# Runs a Windows test program under Wine on a virtual X display of its own, in
# a Wine of its own: a copy of the prepared prefix with its own server, so the
# desktop process Wine starts for the program's windows belongs to this display
# and ends with it, and no other test's windows meet it.
# Usage: with_display.sh PROGRAM.exe [ARGS...]; exits 77 (skipped) without Xvfb.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
work=$(mktemp -d /tmp/lumivo-display.XXXXXX)
xvfb_pid=""
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$work/prefix wineserver -w 2>/dev/null || true
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
  cp -a "$WINEPREFIX" "$work/prefix"
else
  mkdir -p "$work/prefix"
fi
export WINEPREFIX=$work/prefix

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for ((i = 0; i < 100; i++)); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
# The desktop process outlives the program: it must not hold the caller's output
# open, so the output goes through a file that is shown once the program ends.
status=0
wine "$@" >"$work/output" 2>&1 || status=$?
cat "$work/output"
exit "$status"
