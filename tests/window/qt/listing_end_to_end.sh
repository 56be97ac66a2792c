#!/usr/bin/env bash
# The folder listing on the real program, driven by keyboard on a virtual X display:
# a site without an index page answers 404 until 共享 → 列出文件夹 (Alt+S, L) is
# switched on; then "/" and a sub-folder are listed, every link fetches its file
# byte for byte, hidden and the program's own files are absent, a name holding
# markup shows as text; switched off again it is 404, and a new run starts off.
# Usage: listing_end_to_end.sh PATH/TO/lumivo
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail

program=$1
for tool in Xvfb openbox xlogo xdotool xwininfo xprop curl ss python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

readonly lowest_port=31384 highest_port=31767
readonly controls_height=208 port_box_x=113 start_x=187 stop_x=251 button_row_y=27

work=$(mktemp -d /tmp/lumivo-listing.XXXXXX)
. "$(dirname "$0")/../../support/desktop.sh"
check_script=$(dirname "$0")/../../support/listing_check.py
app_pid=""
cleanup() {
  end_processes $app_pid $wm_pid $xvfb_pid
  rm -rf "$work"
}
trap cleanup EXIT

site=$work/site
python3 "$check_script" make "$site"
cp "$program" "$site/lumivo"

start_display openbox || fail "no display"
suppress_desktop_leaks

window=""
run_program() {
  XDG_RUNTIME_DIR=$work "$site/lumivo" >"$work/lumivo.log" 2>&1 &
  app_pid=$!
  window=$(timeout 90 xdotool search --sync --onlyvisible --name '^LumivoV3\.2$' | head -n 1) ||
    fail "the window did not appear"
}

click() {  # click X Y in the window's controls area
  local height
  height=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
  xdotool mousemove --window "$window" "$1" $((height - controls_height + $2)) click 1
  sleep 0.2
}

start_on() {  # types the port into the port box and presses 启动
  click "$port_box_x" "$button_row_y"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 50 "$1"
  click "$start_x" "$button_row_y"
  wait_for 600 listening "$1" || fail "the server does not listen on $1"
}

# Whether a window of the program other than the main one (a menu) shows.
popup_shown() { xdotool search --onlyvisible --class lumivo 2>/dev/null | grep -vxq "$window"; }
# Alt+S opens 共享; once its menu shows, L switches 列出文件夹 and the menu goes.
switch_listing() {
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  xdotool key l
  wait_for 100 eval '! popup_shown' || fail "L left the menu open"
}

status() { curl -s --max-time 10 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port$1"; }

answers() { [ "$(status "$1")" = "$2" ]; }  # answers TARGET STATUS

close_program() {
  click "$stop_x" "$button_row_y"
  wait_for 600 closed "$port" || fail "the port is still open after 停止"
  xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null
  wait_for 100 eval '! kill -0 $app_pid' || fail "the program did not end on closing"
  local code=0
  wait "$app_pid" || code=$?
  app_pid=""
  clean_end "$code" "$work/lumivo.log" || fail "exit code $code"
}

run_program
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
[ "$(status /)" = 404 ] || fail "a folder without an index page answered $(status /) before listing was on"

switch_listing
wait_for 50 answers / 200 || fail "Alt+S, L did not switch listing on"
python3 "$check_script" check "http://127.0.0.1:$port" "$site" || fail "the listing"

switch_listing
wait_for 50 answers / 404 || fail "Alt+S, L again did not switch listing off"
[ "$(status /sub/)" = 404 ] || fail "a sub-folder is still listed"
close_program

# Nothing is remembered: a new run starts with listing off.
run_program
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
[ "$(status /)" = 404 ] || fail "a new run lists folders"
close_program
echo "listing end-to-end: passed"
