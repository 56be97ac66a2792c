#!/usr/bin/env bash
# The real lumivo.exe under Wine, used with the keyboard alone on a virtual X display:
# Up and Down in the port box step the port, Enter presses the focused button (启动,
# 停止, 托盘), and Up changes nothing while serving. With the window hidden by 托盘,
# starting the program again shows that window, in front, and the new start ends; a
# start while the window is visible opens a second copy as before.
# Usage: keyboard_and_second_start.sh PATH/TO/lumivo.exe
# Runs in a Wine prefix of its own. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
need_tools wine wineserver Xvfb openbox xlogo xdotool xwininfo xprop ss

# Within the arrows' range (0 to 10000), so that Up and Down step instead of wrapping.
readonly lowest_port=9768 highest_port=9999

window_test_begin keys-win
. "$(dirname "$0")/keyboard.sh"

site=$work/site
mkdir -p "$site"
cp "$program" "$site/lumivo.exe"
printf '<html><body>Lumivo</body></html>\n' >"$site/index.html"

start_display openbox || fail "no display"
own_wine_prefix
wine "$site/lumivo.exe" >"$work/lumivo.log" 2>&1 &
app_pid=$!
# A first start of Wine on a busy machine can be slow.
wait_for 1200 find_window '^LumivoV3\.2$' || fail "the window did not appear"
window=$(find_window '^LumivoV3\.2$')

# The focus is in the port box from the start. Up and Down step the port: one more,
# back, one less; Tab reaches 启动 and Enter presses it.
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
keys End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 50 "$((port + 1))"
keys Up Down Down Tab Return
wait_for 150 listening "$port" || fail "Up, Down and Enter on 启动 did not start the server on $port"
port_keys_while_serving "$port"

shown() { xwininfo -id "$window" | grep -q IsViewable; }
hidden() { xwininfo -id "$window" | grep -q IsUnMapped; }
in_front() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
ended() { ! kill -0 "$again_pid" 2>/dev/null; }

# Wine shows the icon in a notification area of its own. 停止 has the focus; Tab
# reaches 托盘, whose Enter hides the window.
wait_for 100 find_window '^Wine System Tray$' || fail "no notification area with the program's icon"
keys Tab Return
wait_for 50 hidden || fail "托盘 by Enter did not hide the window"
# Starting the program again brings the hidden window back, in front, and ends.
wine "$site/lumivo.exe" >"$work/lumivo-again.log" 2>&1 &
again_pid=$!
wait_for 300 ended || fail "the new start did not end while a copy was hidden"
code=0
wait "$again_pid" || code=$?
again_pid=""
[ "$code" -eq 0 ] || fail "the new start ended with $code"
wait_for 50 shown || fail "the hidden window was not shown by the new start"
wait_for 50 in_front || fail "the window shown by the new start is not in front"

# With the window visible, a new start is a second copy, as before; closed, it asks nothing.
wine "$site/lumivo.exe" >"$work/lumivo-second.log" 2>&1 &
again_pid=$!
second() { xdotool search --onlyvisible --name '^LumivoV3\.2$' 2>/dev/null | grep -vx "$window" | head -n 1 | grep .; }
wait_for 300 second || fail "a start beside a visible window did not open a second one"
xdotool windowactivate --sync "$(second)" key alt+F4 2>/dev/null || true
wait_for 100 ended || fail "the second copy did not close"
again_pid=""

# The first copy ends as ever.
keys alt+F4
wait_for 100 eval '! kill -0 "$app_pid"' || fail "the program did not end on closing"
code=0
wait "$app_pid" || code=$?
app_pid=""
[ "$code" -eq 0 ] || fail "exit code $code"
echo "keyboard and second start (Wine): passed"
