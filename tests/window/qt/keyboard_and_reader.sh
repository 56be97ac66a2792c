#!/usr/bin/env bash
# The real program as someone uses it with a screen reader and the keyboard alone, on
# a virtual X display with the desktop's accessibility bus: the accessible tree names
# each box by its label and the port box's arrows by 增加 and 减少; Up and Down step
# the port, Enter presses the focused button (启动, then 停止), and 启动 reads as
# disabled while serving. With a notification area, 托盘 by Enter hides the window;
# starting the program again shows that window, focused, and the new start ends. A
# start while the window is visible starts a second copy as before.
# Usage: keyboard_and_reader.sh PATH/TO/lumivo
# Prints the accessible tree it read. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
need_tools Xvfb openbox xlogo xdotool xwininfo xprop dbus-run-session trayer ss python3
# The system's Python, which the Debian package of pyatspi serves.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "skipped: pyatspi is not installed"; exit 77; }

# The accessibility bus is found through the session bus: the test runs in a session of its own.
if [ -z "${LUMIVO_OWN_SESSION:-}" ]; then
  LUMIVO_OWN_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

# Within the arrows' range (0 to 10000), so that Up and Down step instead of wrapping.
readonly lowest_port=9384 highest_port=9767
tree_script=$(dirname "$0")/accessible_tree.py

window_test_begin reader

site=$work/site
mkdir -p "$site"
cp "$program" "$site/lumivo"
printf '<html><body>Lumivo</body></html>\n' >"$site/index.html"

suppress_desktop_leaks
start_display openbox || fail "no display"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

find_window() { xdotool search --onlyvisible --name '^LumivoV3\.2$' 2>/dev/null | grep .; }
"$site/lumivo" >"$work/lumivo.log" 2>&1 &
app_pid=$!
wait_for 300 find_window || fail "the window did not appear"
window=$(find_window | head -n 1)

keys() {
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key --delay 80 "$@"
}

# What a screen reader finds: the boxes named by their labels, the arrows by name.
tree=$("$python" "$tree_script" lumivo) || fail "no accessible tree"
echo "$tree"
has() { grep -qE "$1" <<<"$tree" || fail "the accessible tree lacks: $2"; }
for label in 网址端口: 网址路径: 获得网址: 信息表:; do
  has "^(text|entry)\|$label\|" "a box named $label"
done
has '^(push button|button)\|增加\|enabled' "the arrow 增加"
has '^(push button|button)\|减少\|enabled' "the arrow 减少"
has '^(push button|button)\|启动\|enabled' "启动, enabled"

# Up and Down step the port as the arrows do: one more, back, one less. Tab reaches
# 启动 and Enter presses it.
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
keys ctrl+a
xdotool type --delay 50 "$((port + 1))"
keys Up Down Down Tab Return
wait_for 150 listening "$port" || fail "Up, Down and Enter on 启动 did not start the server on $port"

tree=$("$python" "$tree_script" lumivo) || fail "no accessible tree while serving"
has '^(push button|button)\|启动\|disabled' "启动, disabled while serving"
has '^(push button|button)\|增加\|disabled' "the arrow 增加, off while serving"
port_keys_while_serving "$port"

# A notification area comes up and the program's icon goes into it.
trayer --edge bottom --align right --widthtype pixel --width 64 --heighttype pixel --height 32 \
  >"$work/trayer.log" 2>&1 &
tray_pid=$!
tray_icon() { xdotool search --onlyvisible --class lumivo | grep -vx "$window" | head -n 1 | grep .; }
wait_for 100 tray_icon || fail "no tray icon in the notification area"

shown() { xwininfo -id "$window" | grep -q IsViewable; }
withdrawn() { ! shown && ! xprop -id "$window" WM_STATE | grep -qE 'window state: (Normal|Iconic)'; }
focused() { [ "$(xdotool getwindowfocus)" = "$window" ] || [ "$(xdotool getactivewindow)" = "$window" ]; }
ended() { ! kill -0 "$again_pid" 2>/dev/null; }

# 停止 has the focus; Tab reaches 托盘, whose Enter hides the window.
keys Tab Return
wait_for 50 withdrawn || fail "托盘 by Enter did not hide the window"
# Starting the program again brings the hidden window back, focused, and ends.
"$site/lumivo" >"$work/lumivo-again.log" 2>&1 &
again_pid=$!
wait_for 100 ended || fail "the new start did not end while a copy was hidden"
code=0
wait "$again_pid" || code=$?
again_pid=""
clean_end "$code" "$work/lumivo-again.log" || fail "the new start ended with $code"
wait_for 50 shown || fail "the hidden window was not shown by the new start"
wait_for 50 focused || fail "the window shown by the new start has no focus"

# With the window visible, a new start is a second copy, as before; closed, it asks nothing.
"$site/lumivo" >"$work/lumivo-second.log" 2>&1 &
again_pid=$!
second() { find_window | grep -vx "$window" | head -n 1 | grep .; }
wait_for 300 second || fail "a start beside a visible window did not open a second one"
kill -0 "$again_pid" || fail "the second copy ended"
xdotool windowactivate --sync "$(second)" key alt+F4 2>/dev/null || true
wait_for 100 ended || fail "the second copy did not close"
again_pid=""

# The first copy ends as ever.
keys alt+F4
expect_app_end 100 "on closing"
echo "keyboard and screen reader: passed"
