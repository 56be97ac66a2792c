# Shared by the package's tests that start the program on a display of their own
# and drive its window from the keyboard alone, as a person without a mouse would.
# Source it after tests/support/desktop.sh. The focus starts in the port box and
# moves in this order: port box, 启动, 停止, 托盘, web-root box, 浏览, URL box,
# 打开网页, client log.

app_pid="" window=""

# fail MESSAGE: says what failed, with the end of the program's output, and ends the test.
fail() {
  echo "FAILED: $*" >&2
  [ -s "$work/lumivo.log" ] && { echo "the program's output:" >&2; tail -n 20 "$work/lumivo.log" >&2; }
  exit 1
}

# start_program COMMAND...: starts the program, its output in $work/lumivo.log, and
# leaves its window's id in $window.
start_program() {
  "$@" >"$work/lumivo.log" 2>&1 &
  app_pid=$!
  window=$(timeout 90 xdotool search --sync --onlyvisible --name '^LumivoV3\.2$' | head -n 1) ||
    fail "the window did not appear"
}

stop_program() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  app_pid=""
}

# stop_desktop: ends the program, the window manager and the display.
stop_desktop() {
  stop_program
  for pid in $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# skinned: the skin library was taken; the program says nothing about it then.
skinned() { ! grep -q SkinAttachRes "$work/lumivo.log"; }

# keys KEY...: presses the keys in the window, which is made the active one first.
keys() {
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key --delay 60 "$@"
}

# to_web_root_box / web_root_box_to_start: moves the focus from the port box to the
# web-root box, and back from there to 启动.
to_web_root_box() { keys Tab Tab Tab Tab; }
web_root_box_to_start() { keys shift+Tab shift+Tab shift+Tab; }

# box_text: the text of the focused box, through the clipboard. A mark typed at its
# end and taken away again makes an empty box copy something too.
box_text() {
  printf 'none' | xclip -selection clipboard -i
  keys End bar ctrl+a ctrl+c
  local i text=none
  for ((i = 0; i < 50; i++)); do
    text=$(xclip -selection clipboard -o 2>/dev/null) || text=none
    [ "$text" != none ] && break
    sleep 0.1
  done
  keys End BackSpace
  [ "${text: -1}" = "|" ] || { echo "no text came from the box" >&2; return 1; }
  printf '%s' "${text%|}"
}

# type_text TEXT: replaces the focused box's text with TEXT.
type_text() {
  keys ctrl+a BackSpace
  xdotool type --delay 30 "$1"
}
