#!/usr/bin/env bash
# The real program on a virtual X display, driven as a person would: type a port,
# press 启动, download files, put the window away with 托盘 and bring it back,
# press 停止, start again, close the window, refuse the confirmation once, then
# confirm, and check the exit code. Before all that, 启动 with the web-root box
# emptied must only say so; and ports above 32767 are served as typed. With trayer
# installed the desktop has a notification area for a while, and the window goes to
# it and comes back from it.
# Usage: end_to_end.sh PATH/TO/lumivo [SCREENSHOT.png]
# QT_SCALE_FACTOR runs it at another display scale.
# LUMIVO_SITE_FOLDER names the folder holding the program and the site (default
# "site"); a Chinese name with a space and characters GBK lacks checks that the
# default web root, shown in the box as GBK text, is the folder the server reads.
# While serving, typing into the boxes and 浏览 change nothing: the boxes, read back
# as a person copies them, name what answers. Web roots pasted in quotes, with
# spaces around them or as a file:// URI serve the folder they name.
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}

need_tools Xvfb openbox xlogo xdotool xwininfo xprop xclip curl sha256sum ss python3
if [ -n "$screenshot" ]; then
  need_tools xwd xwdtopnm pnmtopng
fi

# The ports these tests take, apart from the two highest ones tried at the end of a
# run; the other tests keep below this range.
readonly lowest_port=32384 highest_port=32767
# Controls' places in the area below the menu bar, from the window's layout.
readonly controls_height=208
readonly port_box_x=113 start_x=187 stop_x=251 tray_x=324 button_row_y=27
readonly web_root_x=180 web_root_y=59 browse_x=324 url_x=180 url_y=91

window_test_begin e2e

# A site next to a copy of the program: its folder is the default web root.
site=$work/${LUMIVO_SITE_FOLDER:-site}
mkdir -p "$site/sub"
cp "$program" "$site/lumivo"
printf '<html><body>Lumivo</body></html>\n' >"$site/index.html"
head -c 1048576 /dev/urandom >"$site/data.bin"
printf 'a note\n' >"$site/sub/note.txt"

# What the program is doing when its window does not come: whether it still runs,
# the display's windows, and where its main thread is.
describe_program() {
  if kill -0 "$app_pid" 2>/dev/null; then echo "the program runs (pid $app_pid)" >&2; else echo "the program has ended" >&2; fi
  xwininfo -root -tree 2>/dev/null | grep -v '^ *$' | head -n 30 >&2 || true
  # Unmapped without WM_STATE: mapped by the program but never taken by the window manager.
  for id in $(xdotool search --name '^LumivoV3\.2$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -E 'Map State' >&2 || true
    xprop -id "$id" WM_STATE 2>/dev/null >&2 || true
  done
  if command -v gdb >/dev/null && kill -0 "$app_pid" 2>/dev/null; then
    timeout 60 gdb -p "$app_pid" -batch -ex 'thread 1' -ex 'bt 25' 2>/dev/null | grep -E '^#' >&2 || true
  fi
}

# A display of our own, with a window manager so the window has a frame and a close key.
start_display openbox || fail "no display"

suppress_desktop_leaks
XDG_RUNTIME_DIR=$work "$site/lumivo" >"$work/lumivo.log" 2>&1 &
app_pid=$!
# A first start on a busy machine can be slow (font caches are built then).
window=$(timeout 90 xdotool search --sync --onlyvisible --name '^LumivoV3\.2$' | head -n 1) ||
  { describe_program; fail "the window did not appear"; }
eval "$(xdotool getwindowgeometry --shell "$window")"
# Under QT_SCALE_FACTOR the window is drawn that much larger: the places above are
# in the layout's own pixels.
scale=${QT_SCALE_FACTOR:-1}
px() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
top=$((HEIGHT - $(px "$controls_height")))
[ "$top" -gt 0 ] || fail "unexpected window height $HEIGHT"

click() {  # click X Y in the window's controls area, the pointer coming from the menu bar
  xdotool mousemove --window "$window" 1 1
  sleep 0.1
  xdotool mousemove --window "$window" "$(px "$1")" $((top + $(px "$2"))) click 1
  sleep 0.2
}

start_on() {  # types the port into the port box and presses 启动
  click "$port_box_x" "$button_row_y"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 50 "$1"
  click "$start_x" "$button_row_y"
  # The program may take long to handle the click on a machine that is busy.
  wait_for 600 listening "$1" || fail "the server does not listen on $1"
}

download() {  # compares one downloaded file with its original
  local got=$work/got
  curl -sS --max-time 10 -o "$got" "http://127.0.0.1:$port/$1" || fail "download of $1"
  [ "$(sha256sum <"$got")" = "$(sha256sum <"$site/$1")" ] || fail "$1 arrived changed"
}

message_shown() { xdotool search --onlyvisible --name '^信息：$' | head -n 1 | grep .; }

# 启动 with an emptied web-root box says so and opens no port: served, every target
# would be a path from the top of the disk.
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
click "$web_root_x" "$web_root_y"
xdotool key ctrl+a BackSpace
click "$port_box_x" "$button_row_y"
xdotool key ctrl+a BackSpace
xdotool type --delay 50 "$port"
click "$start_x" "$button_row_y"
wait_for 600 message_shown || fail "启动 with an empty web root showed no message"
closed "$port" || fail "the server listens although the web root is empty"
if [ -n "$screenshot" ]; then
  sleep 0.5  # for the box to be drawn: only the picture depends on it
  xwd -silent -id "$(message_shown)" | xwdtopnm 2>/dev/null | pnmtopng >"${screenshot%.png}-empty-root.png" ||
    fail "no screenshot"
fi
xdotool windowactivate --sync "$(message_shown)" key Return 2>/dev/null
wait_for 100 eval '! message_shown' || fail "the message stayed after Return"
closed "$port" || fail "the server listens although the web root is empty"
# The site pasted back in, 启动 (still enabled) starts the server. Pasted, not
# typed: xdotool cannot type every character a folder's name may hold.
printf '%s' "$site" | xclip -selection clipboard -i
click "$web_root_x" "$web_root_y"
xdotool key ctrl+a ctrl+v

start_on "$port"
for file in index.html data.bin sub/note.txt lumivo; do download "$file"; done
status=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/no-such-file")
[ "$status" = 404 ] || fail "a missing file answered $status"

read_box() {  # read_box X Y: the box's whole text, copied as a person copies it
  printf '' | xclip -selection clipboard -i
  click "$1" "$2"
  xdotool key ctrl+a ctrl+c
  wait_for 50 eval '[ -n "$(xclip -selection clipboard -o 2>/dev/null)" ]' || fail "nothing copied from the box at $1 $2"
  xclip -selection clipboard -o
}
chooser_shown() { xdotool search --onlyvisible --name '请选择网站的目录' >/dev/null; }

# While serving, another port or folder typed or pasted in, the arrows and 浏览
# change nothing: the address and the folder the window shows are what answers.
click "$port_box_x" "$button_row_y"
xdotool key ctrl+a BackSpace
xdotool type --delay 50 "8"
xdotool key Up
printf '/tmp' | xclip -selection clipboard -i
click "$web_root_x" "$web_root_y"
xdotool key ctrl+a BackSpace ctrl+v
xdotool type --delay 50 "x"
click "$browse_x" "$web_root_y"
sleep 0.5
chooser_shown && fail "浏览 opened the folder chooser while serving"
url=$(read_box "$url_x" "$url_y")
root=$(read_box "$web_root_x" "$web_root_y")
case $url in
  http://*:"$port"/) ;;
  *) fail "the URL box shows $url while serving on $port" ;;
esac
[ "$root" = "$site" ] || fail "the web-root box shows $root while serving $site"
[ "$(curl -sS --max-time 10 "http://127.0.0.1:${url##*:}index.html")" = "$(cat "$site/index.html")" ] ||
  fail "the address shown does not serve the folder shown"
click "$stop_x" "$button_row_y"
wait_for 600 closed "$port" || fail "the port is still open after 停止"

# Web roots as people paste them: each serves the folder it names, which the box then shows.
uri="file://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$site")"
for form in "\"$site\"" " $site " "$site " "$uri" "\"$uri\""; do
  printf '%s' "$form" | xclip -selection clipboard -i
  click "$web_root_x" "$web_root_y"
  xdotool key ctrl+a BackSpace ctrl+v
  start_on "$port"
  download sub/note.txt
  root=$(read_box "$web_root_x" "$web_root_y")
  [ "$root" = "$site" ] || fail "pasted as [$form], the web-root box shows [$root]"
  click "$stop_x" "$button_row_y"
  wait_for 600 closed "$port" || fail "the port is still open after 停止"
done
# A form that still names nothing is refused as before.
printf '"%s/missing"' "$site" | xclip -selection clipboard -i
click "$web_root_x" "$web_root_y"
xdotool key ctrl+a BackSpace ctrl+v
click "$start_x" "$button_row_y"
wait_for 600 message_shown || fail "a quoted missing folder showed no message"
closed "$port" || fail "the server listens on a missing folder"
xdotool windowactivate --sync "$(message_shown)" key Return 2>/dev/null
wait_for 100 eval '! message_shown' || fail "the message stayed after Return"
printf '%s' "$site" | xclip -selection clipboard -i
click "$web_root_x" "$web_root_y"
xdotool key ctrl+a BackSpace ctrl+v
start_on "$port"
download index.html

shown() { xdotool search --onlyvisible --name '^LumivoV3\.2$' | grep -qx "$window"; }
iconic() { xprop -id "$window" WM_STATE | grep -q 'Iconic'; }
withdrawn() { ! shown && ! xprop -id "$window" WM_STATE | grep -qE 'window state: (Normal|Iconic)'; }

# Without a notification area 托盘 only minimizes, so the window can come back.
click "$tray_x" "$button_row_y"
wait_for 50 iconic || fail "托盘 without a notification area did not minimize the window"
xdotool windowactivate --sync "$window" 2>/dev/null
wait_for 50 shown || fail "the minimized window did not come back"
download index.html

if command -v trayer >/dev/null; then
  # A notification area comes up and the program's icon goes into it.
  trayer --edge bottom --align right --widthtype pixel --width 64 --heighttype pixel --height 32 \
    >"$work/trayer.log" 2>&1 &
  tray_pid=$!
  tray_icon() { xdotool search --onlyvisible --class lumivo | grep -vx "$window" | head -n 1; }
  wait_for 100 tray_icon || fail "no tray icon in the notification area"
  # 托盘 now hides the window; a left or a right click on the tray icon brings it back.
  for button in 1 3; do
    click "$tray_x" "$button_row_y"
    # Hidden, not minimized: the window leaves the screen and the taskbar.
    wait_for 50 withdrawn || fail "托盘 did not hide the window"
    download sub/note.txt
    xdotool mousemove --window "$(tray_icon)" 4 4 click "$button"
    wait_for 50 shown || fail "the tray icon (button $button) did not bring the window back"
  done
fi

if [ -n "$screenshot" ]; then
  sleep 0.5
  # The frame the window manager put around the window, title bar included.
  frame=$(xwininfo -id "$window" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  xwd -silent -id "${frame:-$window}" | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot" ||
    fail "no screenshot"
fi

click "$stop_x" "$button_row_y"
wait_for 600 closed "$port" || fail "the port is still open after 停止"

# Every port up to the highest is served as typed; one that some socket here uses
# (40000 lies among the ports the system hands out to clients) is left out.
for port in 40000 65535; do
  if [ -n "$(ss -Htan "sport = :$port")" ]; then
    echo "port $port is in use on this machine: not tried"
    continue
  fi
  start_on "$port"
  download index.html
  click "$stop_x" "$button_row_y"
  wait_for 600 closed "$port" || fail "the port $port is still open after 停止"
done

# Started again, it serves again; closing it now asks first.
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
download index.html

close_and_answer() {  # asks the window to close and answers the question with key $1
  xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null
  question=$(timeout 10 xdotool search --sync --onlyvisible --name '^信息：$' | head -n 1) ||
    fail "no question on closing while running"
  xdotool windowactivate --sync "$question" key "$1" 2>/dev/null
  sleep 0.5
}

close_and_answer Escape
kill -0 "$app_pid" 2>/dev/null || fail "the program ended although the close was refused"
download data.bin

close_and_answer Return
expect_app_end 100 "after the confirmed close"
closed "$port" || fail "the port is still open after the program ended"
echo "end-to-end: passed"
