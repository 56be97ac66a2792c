#!/usr/bin/env bash
# A library planted beside lumivo.exe under the skin library's name, under Wine:
# the program must never run it. A copy of the program starts in a folder holding
# a library of its own named SkinLib.dll (its DllMain leaves a marker); once the
# window is up the marker is absent and SkinLib.dll holds the built library's bytes.
# Then the window is closed, and the time from the close to the end of the process
# is printed; a program that takes more than 5 s to end fails.
# Usage: planted_library.sh PATH/TO/lumivo.exe PATH/TO/SkinLib.dll PATH/TO/planted_skin_library.dll
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

# Absolute: the script works in its own folder.
program=$(realpath "$1")
library=$(realpath "$2")
planted=$(realpath "$3")

need_tools wine wineserver Xvfb openbox xdotool cmp

window_test_begin planted-win
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# A close that has not ended the program within this many tenths of a second is a fault.
readonly end_bound=50

start_display openbox || fail "no display"
own_wine_prefix
marker=planted-library-ran

# That the planted library leaves its marker when loaded is seen first, so that its
# absence later means something.
mkdir -p "$work/probe" "$work/site"
(cd "$work/probe" && wine rundll32 "$planted",SkinAttachRes >/dev/null 2>&1) || true
wait_for 100 test -f "$work/probe/$marker" || fail "the planted library leaves no marker when loaded"

cp "$program" "$work/site/lumivo.exe"
cp "$planted" "$work/site/SkinLib.dll"
cd "$work"
wine "$work/site/lumivo.exe" >"$work/lumivo.log" 2>&1 &
app_pid=$!
wait_for 1200 find_window '^LumivoV3\.2$' || fail "the window did not appear"
window=$(find_window '^LumivoV3\.2$')
[ -e "$work/$marker" ] && fail "the program ran the library planted beside it"
cmp -s "$work/site/SkinLib.dll" "$library" || fail "the planted library was not replaced by the built one"

xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
closed_at=$(now_ms)
expect_app_end "$end_bound" "within $((end_bound / 10)) s of the close"
echo "ms from the close to the end: $(($(now_ms) - closed_at))"
[ -e "$work/$marker" ] && fail "the planted library ran at the end"
echo "planted library: passed"
