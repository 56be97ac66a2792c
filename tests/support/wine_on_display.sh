#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual X display of its own, in a Wine
# prefix of its own (a copy of the prepared one in $WINEPREFIX when there is one,
# else a new one): the desktop process Wine starts for the program's windows then
# belongs to this display and ends with it, and no other test's windows meet it.
# No window manager runs there, and Wine is told so.
# Stops both afterwards. Exits 77 (skipped) when Xvfb or Wine is not installed.
# LUMIVO_WINE_DPI sets the screen's density the program sees (see desktop.sh).
# Usage: wine_on_display.sh PROGRAM.exe [ARGS...]
set -euo pipefail

for tool in Xvfb wine wineserver; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/lumivo-wine-display.XXXXXX)
. "$(dirname "$0")/desktop.sh"
. "$(dirname "$0")/wine_prefix.sh"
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

start_display
own_wine_prefix
wine_set_dpi || exit 1
wine_without_manager || exit 1
# The desktop process outlives the program: it must not hold the caller's output
# open, so the output goes through a file that is shown once the program ends.
code=0
wine "$@" >"$work/output" 2>&1 || code=$?
cat "$work/output"
exit "$code"
