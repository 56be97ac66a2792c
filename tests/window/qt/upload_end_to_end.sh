#!/usr/bin/env bash
# Uploads on the real program, driven by keyboard on a virtual X display: while
# serving, a PUT is refused (405) and writes nothing until 共享 → 允许上传 (Alt+S, U)
# is ticked; then curl -T puts a file (201, the bytes on disk), curl -F sends two in
# one form, a name that exists is kept beside it with " (1)", and a folder's page
# carries the form; unticked it is 405 again, and a new run starts with it off.
# A whole-screen screenshot with 共享 open and 允许上传 ticked is left at SCREENSHOT.
# Usage: upload_end_to_end.sh PATH/TO/lumivo [SCREENSHOT.png]
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}
need_tools Xvfb openbox xlogo xdotool xwininfo xprop curl ss python3 cmp
if [ -n "$screenshot" ]; then
  need_tools xwd xwdtopnm pnmtopng
fi

readonly lowest_port=31768 highest_port=32151
readonly controls_height=208 port_box_x=113 start_x=187 stop_x=251 button_row_y=27

window_test_begin upload
site=$work/site
mkdir -p "$site/相册"
printf 'already here' >"$site/相册/IMG_0001.jpg"
head -c 300000 /dev/urandom >"$work/photo.jpg"
head -c 5000 /dev/urandom >"$work/a.txt"
printf 'second' >"$work/b.txt"

start_display openbox || fail "no display"
suppress_desktop_leaks

window=""
run_program() {
  XDG_RUNTIME_DIR=$work "$program" >"$work/lumivo.log" 2>&1 &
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

# Types the port into the port box, the site into the folder box, and presses 启动.
start_on() {
  click "$port_box_x" "$button_row_y"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 50 "$1"
  click "$start_x" "$button_row_y"
  wait_for 600 listening "$1" || fail "the server does not listen on $1"
}

popup_shown() { xdotool search --onlyvisible --class lumivo 2>/dev/null | grep -vxq "$window"; }
# Alt+S opens 共享; once its menu shows, U switches 允许上传 and the menu goes.
switch_uploads() {
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  xdotool key u
  wait_for 100 eval '! popup_shown' || fail "U left the menu open"
}

folder=/%E7%9B%B8%E5%86%8C/  # 相册
put_status() { curl -s --max-time 30 -o /dev/null -w '%{http_code}' -T "$1" "http://127.0.0.1:$port$folder$2"; }
put_refused() { [ "$(put_status "$work/a.txt" refused.txt)" = 405 ] && [ ! -e "$site/相册/refused.txt" ]; }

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

# The program serves the site from its own folder, as a person unpacks it.
cp "$program" "$site/lumivo"
program=$site/lumivo
run_program
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
put_refused || fail "a PUT was taken before 允许上传 was ticked"

switch_uploads
wait_for 50 eval '[ "$(put_status "$work/photo.jpg" photo.jpg)" = 201 ]' || fail "Alt+S, U did not allow uploads"
cmp -s "$work/photo.jpg" "$site/相册/photo.jpg" || fail "the PUT's bytes differ"
curl -s --max-time 30 -o "$work/form.html" -F "file=@$work/a.txt" -F "file=@$work/b.txt" "http://127.0.0.1:$port$folder" ||
  fail "the form POST failed"
cmp -s "$work/a.txt" "$site/相册/a.txt" && cmp -s "$work/b.txt" "$site/相册/b.txt" || fail "the form's files differ"
grep -q 'a\.txt' "$work/form.html" && grep -q 'b\.txt' "$work/form.html" || fail "the answer does not name the files"
[ "$(put_status "$work/photo.jpg" IMG_0001.jpg)" = 201 ] || fail "a PUT onto an existing name was refused"
[ "$(cat "$site/相册/IMG_0001.jpg")" = "already here" ] || fail "an upload replaced a file"
cmp -s "$work/photo.jpg" "$site/相册/IMG_0001 (1).jpg" || fail "the same name was not kept as \"IMG_0001 (1).jpg\""
page() { curl -s --max-time 10 "http://127.0.0.1:$port$folder"; }
case $(page) in *'enctype="multipart/form-data"'*) ;; *) fail "the folder shows no upload form" ;; esac

if [ -n "$screenshot" ]; then
  # The whole screen with 共享 open, 允许上传 ticked and the received files in 信息表.
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key alt+s
  wait_for 100 popup_shown || fail "Alt+S opened no menu"
  xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot" || fail "no screenshot"
  xdotool key Escape
  wait_for 100 eval '! popup_shown' || fail "Esc left the menu open"
fi

switch_uploads
wait_for 50 put_refused || fail "Alt+S, U again did not stop uploads"
case $(page) in *'<form'*) fail "the form shows with uploads off" ;; esac
close_program

# Nothing is remembered: a new run starts with uploads off.
run_program
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
start_on "$port"
put_refused || fail "a new run takes uploads"
close_program
echo "upload end-to-end: passed"
