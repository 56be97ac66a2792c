#!/usr/bin/env bash
# The folder listing on the real lumivo.exe under Wine, driven by keyboard on a
# virtual X display: a site without an index page answers 404 until 共享 →
# 列出文件夹 (Alt+S, L) is switched on; then "/" and a sub-folder are listed, every
# link fetches its file byte for byte, hidden files and the program's own files
# (lumivo.exe, SkinLib.dll) are absent; switched off again it is 404, and a new run
# starts off.
# Usage: listing_end_to_end.sh PATH/TO/lumivo.exe
# Runs in a Wine prefix of its own. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail

program=$1
for tool in wine wineserver Xvfb openbox xlogo xdotool xwininfo xprop curl ss python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

readonly lowest_port=24000 highest_port=24999

work=$(mktemp -d /tmp/lumivo-listing-win.XXXXXX)
. "$(dirname "$0")/../../support/desktop.sh"
. "$(dirname "$0")/keyboard.sh"
check_script=$(dirname "$0")/../../support/listing_check.py
app_pid=""
cleanup() {
  end_processes $app_pid
  end_wine_prefix
  end_processes $wm_pid $xvfb_pid
  rm -rf "$work"
}
trap cleanup EXIT

site=$work/site
python3 "$check_script" make "$site" --windows
cp "$program" "$site/lumivo.exe"

start_display openbox || fail "no display"
export WINEPREFIX=$work/wine WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init >"$work/wineboot.log" 2>&1 || fail "the Wine prefix could not be made"

window=""
run_program() {
  wine "$site/lumivo.exe" >"$work/lumivo.log" 2>&1 &
  app_pid=$!
  wait_for 1200 find_window '^LumivoV3\.2$' || fail "the window did not appear"
  window=$(find_window '^LumivoV3\.2$')
}

status() { curl -s --max-time 20 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port$1"; }
answers() { [ "$(status "$1")" = "$2" ]; }  # answers TARGET STATUS

# A window on this display that was not there before the menu opened: the menu.
visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
popup_shown() { visible_windows | grep -vxFq -f "$work/before-menu"; }
switch_listing() {
  visible_windows >"$work/before-menu"
  keys alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  xdotool key l
  wait_for 100 eval '! popup_shown' || fail "L left the menu open"
}

close_program() {  # 停止 (the focus is on it after 启动), then the close box's Alt+F4
  keys Return
  wait_for 150 closed "$port" || fail "the port is still open after 停止"
  xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
  wait_for 200 eval '! kill -0 $app_pid' || fail "the program did not end on closing"
  local code=0
  wait "$app_pid" || code=$?
  app_pid=""
  [ "$code" -eq 0 ] || fail "exit code $code"
}

# The focus is in the port box from the start.
run_program
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
answers / 404 || fail "a folder without an index page answered $(status /) before listing was on"

switch_listing
wait_for 50 answers / 200 || fail "Alt+S, L did not switch listing on"
[ -f "$site/SkinLib.dll" ] || fail "the program wrote no skin library beside itself"
python3 "$check_script" check "http://127.0.0.1:$port" "$site" || fail "the listing"

switch_listing
wait_for 50 answers / 404 || fail "Alt+S, L again did not switch listing off"
close_program

# Nothing is remembered: a new run starts with listing off.
run_program
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
answers / 404 || fail "a new run lists folders"
close_program
echo "listing end-to-end (Wine): passed"
