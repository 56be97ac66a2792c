#!/usr/bin/env bash
# The folder listing on the real program, driven by keyboard on a virtual X display:
# a site without an index page answers 404 until 共享 → 列出文件夹 (Alt+S, L) is
# switched on; then "/" and a sub-folder are listed, every link fetches its file
# byte for byte, hidden and the program's own files are absent, a name holding
# markup shows as text; switched off again it is 404, and a new run starts off.
# 共享 → 私密地址 (Alt+S, P) puts a key in front of every address: the URL box and
# the window 二维码 show it, the listing works under it, nothing answers without it
# but the missing-file answer, 停止 and 启动 make a new one, and unticked the plain
# address serves again.
# Usage: listing_end_to_end.sh PATH/TO/lumivo [SCREENSHOT.png]
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}
need_tools Xvfb openbox xlogo xdotool xwininfo xprop xclip xwd xwdtopnm zbarimg curl ss python3
if [ -n "$screenshot" ]; then
  need_tools pnmtopng
fi

readonly lowest_port=31384 highest_port=31767
readonly controls_height=208 port_box_x=113 start_x=187 stop_x=251 button_row_y=27
readonly url_box_x=180 url_box_y=91

window_test_begin listing
. "$(dirname "$0")/../../support/qr_check.sh"
check_script=$(dirname "$0")/../../support/listing_check.py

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

# Alt+S opens 共享; once its menu shows, P switches 私密地址 and the menu goes.
switch_private() {
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  xdotool key p
  wait_for 100 eval '! popup_shown' || fail "P left the menu open"
}

# The URL box's whole text, copied out of it as a person would.
url_box_text() {
  printf '' | xclip -selection clipboard -i
  click "$url_box_x" "$url_box_y"
  xdotool key ctrl+a ctrl+c
  wait_for 50 eval '[ -n "$(xclip -selection clipboard -o 2>/dev/null)" ]' || fail "nothing copied from the URL box"
  xclip -selection clipboard -o
}

# The key the URL box shows as the address's first segment; fails when it shows none.
shown_key() {
  local url key
  url=$(url_box_text)
  key=$(printf '%s' "$url" | sed -n 's|^http://[^/]*:'"$port"'/\([2-9a-z]\{16\}\)/$|\1|p')
  [ -n "$key" ] || fail "the URL box shows '$url', not an address with a key"
  printf '%s' "$key"
}

code_window() { xdotool search --onlyvisible --name '^二维码$' 2>/dev/null | head -n 1 | grep .; }

# The window 二维码 (Alt+S, Q) reads what the URL box holds.
check_code_reads_url() {
  local url
  url=$(url_box_text)
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  xdotool key q
  wait_for 100 code_window || fail "Alt+S, Q showed no window 二维码"
  check_shown_code "$(code_window)" "$url" 5 || fail "the window 二维码 with the private address"
  xdotool windowactivate --sync "$(code_window)" key Escape 2>/dev/null || true
  wait_for 50 eval '! code_window' || fail "Esc did not close the window 二维码"
}

# The header lines curl gets for a target.
header_of() { curl -s --max-time 10 -o /dev/null -D - "http://127.0.0.1:$port$1"; }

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

# The private address, while serving: at once a key, and nothing without it.
[ -z "$(header_of / | grep -i '^Referrer-Policy')" ] || fail "Referrer-Policy without the private address"
switch_private
key=$(shown_key)
wait_for 50 answers / 404 || fail "Alt+S, P did not hide the plain address"
for target in / /sub/ "/${key:0:15}/" "/${key}x/" "/$key.htm"; do
  [ "$(status "$target")" = 404 ] || fail "$target answered $(status "$target") under the private address"
done
[ "$(curl -s --max-time 10 "http://127.0.0.1:$port/")" = "$(curl -s --max-time 10 "http://127.0.0.1:$port/$key/missing.htm")" ] ||
  fail "the answer without the key is not the missing file's"
[ "$(status "/$key")" = 301 ] || fail "/KEY answered $(status "/$key")"
header_of "/$key" | grep -qi "^Location: /$key/"$'\r'"\$" || fail "/KEY is not sent on to /KEY/"
header_of "/$key/" | grep -qi '^Referrer-Policy: no-referrer'$'\r'"\$" || fail "no Referrer-Policy under the private address"
python3 "$check_script" check "http://127.0.0.1:$port/$key" "$site" || fail "the listing under the key"
check_code_reads_url
if [ -n "$screenshot" ]; then
  # The whole screen with 共享 open, its 私密地址 ticked, as a person sees it.
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot" || fail "no screenshot"
  xdotool key Escape
  wait_for 100 eval '! popup_shown' || fail "Esc left the menu open"
fi

# 停止 and 启动: a new key, and the old one opens nothing.
click "$stop_x" "$button_row_y"
wait_for 600 closed "$port" || fail "the port is still open after 停止"
click "$start_x" "$button_row_y"
wait_for 600 listening "$port" || fail "the server does not listen on $port again"
new_key=$(shown_key)
[ "$new_key" != "$key" ] || fail "启动 kept the key"
[ "$(status "/$key/")" = 404 ] || fail "the old key still opens the site"
[ "$(status "/$new_key/")" = 200 ] || fail "the new key does not open the site"

# Unticked, the plain address serves again, without Referrer-Policy.
switch_private
wait_for 50 answers / 200 || fail "Alt+S, P again did not bring the plain address back"
[ "$(status "/$new_key/")" = 404 ] || fail "the key still opens the site after unticking"
[ -z "$(header_of / | grep -i '^Referrer-Policy')" ] || fail "Referrer-Policy after the private address went"
case $(url_box_text) in "http://"*":$port/") ;; *) fail "the URL box still shows a key" ;; esac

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
