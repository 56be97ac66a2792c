#!/usr/bin/env bash
# The real lumivo.exe under Wine on a virtual X display, driven from the keyboard
# and the mouse as a person would: type a port, Tab to 启动 and press it, download
# files (one with a Chinese name), put the window away with 托盘 and bring it back
# from the notification area, press 停止, press 启动 with the web-root box emptied
# (which must only say so), start again on the highest port, close the window,
# refuse the confirmation once, then confirm, and check the exit code.
# Wine keeps the icons of the notification area in a window of its own ("Wine
# System Tray") when the desktop offers no tray; the icon is clicked there.
# Usage: end_to_end.sh PATH/TO/lumivo.exe [SCREENSHOT.png]
# LUMIVO_WINE_DPI runs it at another screen density (see desktop.sh).
# LUMIVO_SITE_FOLDER names the folder holding the program and the site (default
# "site"); with a character GBK lacks, the default web root is the folder's own
# name, which the server reads as the same folder. While serving, typing into the
# boxes changes nothing: the boxes, read back as a person copies them, name what answers.
# Runs in a Wine prefix of its own, so that Wine's desktop process (which owns the
# notification area) lives on this test's display. Exits 77 (skipped) when a tool
# it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}

need_tools wine wineserver Xvfb openbox xlogo xdotool xwininfo xprop xclip curl sha256sum ss
if [ -n "$screenshot" ]; then
  need_tools xwd xwdtopnm pnmtopng
fi

# The ports these tests take; the in-process window tests use the same range, but
# never at the same time (each runs alone).
readonly lowest_port=20000 highest_port=23999

window_test_begin e2e-win
. "$(dirname "$0")/keyboard.sh"

# A site next to a copy of the program: its folder is the default web root.
site=$work/${LUMIVO_SITE_FOLDER:-site}
mkdir -p "$site/sub"
cp "$program" "$site/lumivo.exe"
printf '<html><body>Lumivo</body></html>\n' >"$site/index.html"
head -c 1048576 /dev/urandom >"$site/data.bin"
printf 'a note\n' >"$site/sub/note.txt"
printf '中文内容\n' >"$site/数据.txt"

# A display of our own, with a window manager so the window has a frame and a close key.
start_display openbox || fail "no display"

export WINEPREFIX=$work/wine WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init >"$work/wineboot.log" 2>&1 || fail "the Wine prefix could not be made"
wine_set_dpi || fail "no screen density"
wine "$site/lumivo.exe" >"$work/lumivo.log" 2>&1 &
app_pid=$!
# A first start of Wine on a busy machine can be slow.
wait_for 1200 find_window '^LumivoV3\.2$' || fail "the window did not appear"
window=$(find_window '^LumivoV3\.2$')

download() {  # compares one downloaded file ($1 as sent, $2 the file) with its original
  local got=$work/got
  curl -sS --max-time 20 -o "$got" "http://127.0.0.1:$port/$1" || fail "download of $1"
  [ "$(sha256sum <"$got")" = "$(sha256sum <"$site/$2")" ] || fail "$1 arrived changed"
}

# The focus is in the port box from the start.
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
for file in index.html data.bin sub/note.txt lumivo.exe; do download "$file" "$file"; done
download "%E6%95%B0%E6%8D%AE.txt" "数据.txt"  # 数据.txt asked for in UTF-8
download "%CA%FD%BE%DD.txt" "数据.txt"        # and in GBK
status=$(curl -s --max-time 20 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/no-such-file")
[ "$status" = 404 ] || fail "a missing file answered $status"

# While serving, typing into both boxes changes nothing (启动 is disabled: the focus
# is on 停止, and the boxes and the URL box are reached by Tab, 浏览 being disabled).
copied() { [ -n "$(xclip -selection clipboard -o 2>/dev/null)" ]; }
copy_focused() {  # the focused box's text, copied as a person copies it
  printf '' | xclip -selection clipboard -i
  keys End shift+Home ctrl+c
  wait_for 50 copied || fail "nothing copied"
  xclip -selection clipboard -o
}
keys shift+Tab
xdotool type --delay 50 "81"
keys BackSpace Tab Tab Tab
xdotool type --delay 50 "x"
keys BackSpace Tab
url=$(copy_focused)
keys shift+Tab
root=$(copy_focused)
keys shift+Tab shift+Tab
case $url in
  http://*:"$port"/) ;;
  *) fail "the URL box shows $url while serving on $port" ;;
esac
[ "$(curl -sS --max-time 20 "http://127.0.0.1:${url##*:}index.html")" = "$(cat "$site/index.html")" ] ||
  fail "the address shown does not serve the folder shown"
[ "$(winepath -u "$root" 2>/dev/null)" = "$site" ] || fail "the web-root box shows $root while serving $site"

shown() { xwininfo -id "$window" | grep -q 'IsViewable'; }
hidden() { xwininfo -id "$window" | grep -q 'IsUnMapped'; }

if [ -n "$screenshot" ]; then
  sleep 0.5
  # The frame the window manager put around the window, title bar included.
  frame=$(xwininfo -id "$window" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  xwd -silent -id "${frame:-$window}" | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot" ||
    fail "no screenshot"
fi

# 启动 is disabled now, and the focus went on to 停止; Tab reaches 托盘.
# 托盘 hides the window; a left or a right click on the icon brings it back.
wait_for 100 find_window '^Wine System Tray$' || fail "no notification area with the program's icon"
tray=$(find_window '^Wine System Tray$')
for button in 1 3; do
  keys Tab Return
  wait_for 50 hidden || fail "托盘 did not hide the window"
  download sub/note.txt sub/note.txt
  # The program's icon is the first one in Wine's notification area.
  xdotool mousemove --window "$tray" 10 10 click "$button"
  wait_for 50 shown || fail "the tray icon (button $button) did not bring the window back"
  # Back in front, the focus is on 托盘 again: Shift+Tab goes back to 停止.
  keys shift+Tab
done

# 停止 has the focus.
keys Return
wait_for 150 closed "$port" || fail "the port is still open after 停止"

# 启动 with the web-root box emptied says so and opens no port: served, every target
# would be a path from the top of the drive. Tab reaches the box after 托盘.
keys Tab Tab End shift+Home BackSpace
keys shift+Tab shift+Tab shift+Tab space
wait_for 200 find_window '^信息：$' || fail "启动 with an empty web root showed no message"
closed "$port" || fail "the server listens although the web root is empty"
if [ -n "$screenshot" ]; then
  sleep 0.5  # for the box to be drawn: only the picture depends on it
  xwd -silent -id "$(find_window '^信息：$')" | xwdtopnm 2>/dev/null | pnmtopng >"${screenshot%.png}-empty-root.png" ||
    fail "no screenshot"
fi
message=$(find_window '^信息：$')
xdotool windowactivate --sync "$message" 2>/dev/null || true
xdotool key Return
wait_for 100 eval "! find_window '^信息：$'" || fail "the message stayed after Return"
closed "$port" || fail "the server listens although the web root is empty"
# The site brought back with the box's undo, not typed: xdotool cannot type every
# letter a folder's name may hold. The focus is back on 启动,
# three Tabs before the box; then back to 停止.
keys Tab Tab Tab
keys ctrl+z
keys shift+Tab shift+Tab

# Started again, on the highest port when it is free here, it serves again; closing
# it now asks first.
if [ -z "$(ss -Htan "sport = :65535")" ]; then
  port=65535
else
  port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
fi
keys shift+Tab shift+Tab
start_on "$port"
download index.html index.html

close_and_answer() {  # asks the window to close and answers the question with key $1
  xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
  wait_for 200 find_window '^信息：$' || fail "no question on closing while running"
  question=$(find_window '^信息：$')
  xdotool windowactivate --sync "$question" 2>/dev/null || true
  xdotool key "$1"
  wait_for 100 eval "! find_window '^信息：$'" || fail "the question stayed after $1"
}

close_and_answer Escape
kill -0 "$app_pid" 2>/dev/null || fail "the program ended although the close was refused"
download data.bin data.bin

close_and_answer Return
expect_app_end 200 "after the confirmed close"
closed "$port" || fail "the port is still open after the program ended"
echo "end-to-end: passed"
