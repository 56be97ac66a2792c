#!/usr/bin/env bash
# The folder listing on the real lumivo.exe under Wine, driven by keyboard on a
# virtual X display: a site without an index page answers 404 until 共享 →
# 列出文件夹 (Alt+S, L) is switched on; then "/" and a sub-folder are listed, every
# link fetches its file byte for byte, hidden files and the program's own files
# (lumivo.exe, SkinLib.dll) are absent; switched off again it is 404, and a new run
# starts off; the site's archive (?zip) opens in Python's zipfile, a save link
# (?download) names its file, and ?sort=size puts the largest first. There
# 共享 → 私密地址 (Alt+S, P) puts a key in front of the address:
# the window 二维码 shows it, the site answers under it and nowhere else, and
# unticked the plain address serves again.
# Usage: listing_end_to_end.sh PATH/TO/lumivo.exe [SCREENSHOT.png]
# (the screen with the menu 共享 open while 私密地址 is ticked, and the menu apart
# in SCREENSHOT-menu.png)
# Runs in a Wine prefix of its own. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}
if [ -n "$screenshot" ]; then
  need_tools pnmtopng
fi
need_tools wine wineserver Xvfb openbox xlogo xdotool xwininfo xprop xwd xwdtopnm zbarimg curl ss python3

readonly lowest_port=24000 highest_port=24999

window_test_begin listing-win
. "$(dirname "$0")/keyboard.sh"
check_script=$(dirname "$0")/../../support/listing_check.py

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

switch_private() {
  visible_windows >"$work/before-menu"
  keys alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  xdotool key p
  wait_for 100 eval '! popup_shown' || fail "P left the menu open"
}

# What the window 二维码 (Alt+S, Q) reads, captured until zbarimg reads an address.
code_window() { find_window '^二维码$'; }
code_text() {
  keys alt+s q
  wait_for 100 code_window || fail "Alt+S, Q showed no window 二维码"
  reads() {
    xwd -silent -id "$(code_window)" | xwdtopnm >"$work/code.pnm" 2>/dev/null &&
      zbarimg -q --raw "$work/code.pnm" 2>/dev/null | grep -q '^http://'
  }
  wait_for 50 reads || fail "the window 二维码 shows no readable address"
  zbarimg -q --raw "$work/code.pnm"
  xdotool windowactivate --sync "$(code_window)" 2>/dev/null || true
  xdotool key Escape
  wait_for 50 eval '! code_window' || fail "Esc did not close the window 二维码"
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
# The listing's archive, save links and order.
curl -sS --fail --max-time 60 -o "$work/site.zip" "http://127.0.0.1:$port/?zip" || fail "no archive of the site"
python3 "$(dirname "$0")/../../support/zip_check.py" compare "$work/site.zip" "$work" site || fail "the site's archive"
curl -sS --fail -I --max-time 20 "http://127.0.0.1:$port/%E4%B8%AD%E6%96%87.txt?download" |
  grep -qF "Content-Disposition: attachment; filename=\"__.txt\"; filename*=UTF-8''%E4%B8%AD%E6%96%87.txt" ||
  fail "the save link's header"
# The files' links (the folder's carries the order along): the two largest first.
curl -sS --fail --max-time 20 "http://127.0.0.1:$port/?sort=size" | grep -o 'href="[^"?#]*"' | head -n 2 |
  tr '\n' ' ' | grep -qF 'href="x%27%20onclick%3D%27alert%281%29%27%20%26amp%3B.txt" href="two%20%20spaces.txt"' ||
  fail "largest first"

switch_listing
wait_for 50 answers / 404 || fail "Alt+S, L again did not switch listing off"
close_program

# Nothing is remembered: a new run starts with listing off.
run_program
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
answers / 404 || fail "a new run lists folders"
answers /IMG_2.jpg 200 || fail "a file of the site does not answer"

# The private address: the code holds the key, which alone opens the site.
switch_private
url=$(code_text)
key=$(printf '%s' "$url" | sed -n 's|^http://[^/]*:'"$port"'/\([2-9a-z]\{16\}\)/$|\1|p')
[ -n "$key" ] || fail "the window 二维码 reads '$url', not an address with a key"
answers /IMG_2.jpg 404 || fail "the plain address still serves under the private address"
answers "/${key:0:15}/IMG_2.jpg" 404 || fail "a part of the key opens the site"
answers "/$key/IMG_2.jpg" 200 || fail "the key does not open the site"
if [ -n "$screenshot" ]; then
  # The whole screen with 共享 open, its 私密地址 ticked, as a person sees it.
  visible_windows >"$work/before-menu"
  keys alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  # Captured once the menu is drawn: more than one colour where it shows.
  menu_drawn() {
    xwd -silent -id "$(visible_windows | grep -vxF -f "$work/before-menu" | head -n 1)" | xwdtopnm 2>/dev/null |
      python3 -c 'import sys; d = sys.stdin.buffer.read(); sys.exit(len(set(d[-3000:])) < 2)'
  }
  wait_for 50 menu_drawn || fail "the menu 共享 was never drawn"
  xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot" || fail "no screenshot"
  # Wine's menu is left out of the screen's picture on Xvfb: it comes apart.
  xwd -silent -id "$(visible_windows | grep -vxF -f "$work/before-menu" | head -n 1)" | xwdtopnm 2>/dev/null |
    pnmtopng >"${screenshot%.png}-menu.png" || fail "no screenshot of the menu"
  xdotool key Escape Escape
  wait_for 100 eval '! popup_shown' || fail "Esc left the menu open"
fi
curl -s --max-time 20 -o /dev/null -D - "http://127.0.0.1:$port/$key/IMG_2.jpg" | grep -qi '^Referrer-Policy: no-referrer' ||
  fail "no Referrer-Policy under the private address"
switch_private
wait_for 50 answers /IMG_2.jpg 200 || fail "Alt+S, P again did not bring the plain address back"
answers "/$key/IMG_2.jpg" 404 || fail "the key still opens the site after unticking"
case $(code_text) in "http://"*":$port/") ;; *) fail "the window 二维码 still shows a key" ;; esac
close_program
echo "listing end-to-end (Wine): passed"
