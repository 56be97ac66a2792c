#!/usr/bin/env bash
# Uploads on the real lumivo.exe under Wine, driven by keyboard on a virtual X
# display: a PUT is refused (405) and writes nothing until 共享 → 允许上传 (Alt+S, U)
# is ticked while serving; then a form POST of two files and a PUT arrive byte for
# byte, a name that exists is kept beside it with " (1)", and hostile names (a path
# climbing out, a device name, characters Windows forbids) become safe names inside
# the folder; unticked it is 405 again. A whole-screen screenshot with the menu
# 共享 open is left at SCREENSHOT (and the menu apart in SCREENSHOT-menu.png).
# Usage: upload_end_to_end.sh PATH/TO/lumivo.exe [SCREENSHOT.png]
# Runs in a Wine prefix of its own. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}
if [ -n "$screenshot" ]; then
  need_tools xwd xwdtopnm pnmtopng
fi
need_tools wine wineserver Xvfb openbox xlogo xdotool xwininfo xprop curl ss cmp

readonly lowest_port=25000 highest_port=25999

window_test_begin upload-win
. "$(dirname "$0")/keyboard.sh"

site=$work/site
mkdir -p "$site/相册"
printf 'already here' >"$site/相册/IMG_0001.jpg"
cp "$program" "$site/lumivo.exe"
head -c 300000 /dev/urandom >"$work/photo.jpg"
head -c 5000 /dev/urandom >"$work/a.txt"
printf 'second' >"$work/b.txt"

start_display openbox || fail "no display"
export WINEPREFIX=$work/wine WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init >"$work/wineboot.log" 2>&1 || fail "the Wine prefix could not be made"

wine "$site/lumivo.exe" >"$work/lumivo.log" 2>&1 &
app_pid=$!
wait_for 1200 find_window '^LumivoV3\.2$' || fail "the window did not appear"
window=$(find_window '^LumivoV3\.2$')

visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
popup_shown() { visible_windows | grep -vxFq -f "$work/before-menu"; }
switch_uploads() {
  visible_windows >"$work/before-menu"
  keys alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  xdotool key u
  wait_for 100 eval '! popup_shown' || fail "U left the menu open"
}

folder=/%E7%9B%B8%E5%86%8C/  # 相册
put_status() { curl -s --max-time 60 -o /dev/null -w '%{http_code}' -T "$1" "http://127.0.0.1:$port$folder$2"; }
put_refused() { [ "$(put_status "$work/a.txt" refused.txt)" = 405 ] && [ ! -e "$site/相册/refused.txt" ]; }

# The focus is in the port box from the start.
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
put_refused || fail "a PUT was taken before 允许上传 was ticked"

switch_uploads
wait_for 50 eval '[ "$(put_status "$work/photo.jpg" photo.jpg)" = 201 ]' || fail "Alt+S, U did not allow uploads"
cmp -s "$work/photo.jpg" "$site/相册/photo.jpg" || fail "the PUT's bytes differ"
curl -s --max-time 60 -o "$work/form.html" -F "file=@$work/a.txt" -F "file=@$work/b.txt" "http://127.0.0.1:$port$folder" ||
  fail "the form POST failed"
cmp -s "$work/a.txt" "$site/相册/a.txt" && cmp -s "$work/b.txt" "$site/相册/b.txt" || fail "the form's files differ"
[ "$(put_status "$work/photo.jpg" IMG_0001.jpg)" = 201 ] || fail "a PUT onto an existing name was refused"
[ "$(cat "$site/相册/IMG_0001.jpg")" = "already here" ] || fail "an upload replaced a file"
cmp -s "$work/photo.jpg" "$site/相册/IMG_0001 (1).jpg" || fail "the same name was not kept as \"IMG_0001 (1).jpg\""

# Hostile names sent in a form, and where each must land: always inside the folder.
while IFS='|' read -r sent saved; do
  curl -s --max-time 60 -o /dev/null -F "file=@$work/b.txt;filename=$sent" "http://127.0.0.1:$port$folder" ||
    fail "the form with the name $sent failed"
  cmp -s "$work/b.txt" "$site/相册/$saved" || fail "the name $sent was not saved as $saved: $(ls "$site/相册")"
done <<'NAMES'
..\..\evil.txt|evil.txt
CON.txt|_CON.txt
a<b>c:d?.txt|a_b_c_d_.txt
NAMES
[ ! -e "$site/evil.txt" ] && [ ! -e "$work/evil.txt" ] || fail "a name climbed out of the folder"

if [ -n "$screenshot" ]; then
  # The whole screen with 共享 open, 允许上传 ticked and the files received in 信息表.
  visible_windows >"$work/before-menu"
  keys alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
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

switch_uploads
wait_for 50 put_refused || fail "Alt+S, U again did not stop uploads"

keys Return  # 停止: the focus is on it after 启动
wait_for 150 closed "$port" || fail "the port is still open after 停止"
xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
wait_for 200 eval '! kill -0 $app_pid' || fail "the program did not end on closing"
code=0
wait "$app_pid" || code=$?
app_pid=""
[ "$code" -eq 0 ] || fail "exit code $code"
echo "upload end-to-end (Wine): passed"
