#!/usr/bin/env bash
# The real program on a virtual X display, in a network namespace of its own that has
# only loopback, as on a computer with no network: the URL box (copied out of it) holds
# http://127.0.0.1/, the client log says that no network was found, the window 二维码
# shows that address as its code with the same note under it, and 启动 serves the
# folder at that address inside the namespace.
# Usage: no_network_end_to_end.sh PATH/TO/lumivo [SCREENSHOT.png]
#   SCREENSHOT: the whole screen with the window 二维码 open.
# Needs root for the namespace; exits 77 (skipped) without it or without a tool.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}

need_tools Xvfb openbox xdotool xclip xwd xwdtopnm zbarimg python3 unshare nsenter ip curl
[ "$(id -u)" = 0 ] || { echo "skipped: a network namespace needs root"; exit 77; }
unshare -n true 2>/dev/null || { echo "skipped: cannot make network namespaces here"; exit 77; }
if [ -n "$screenshot" ]; then
  need_tools pnmtopng
fi

# Controls' places in the area below the menu bar, from the window's layout.
readonly controls_height=208
readonly start_x=187 start_y=27 url_box_x=180 url_box_y=91 client_log_x=216 client_log_y=148

window_test_begin nonet
. "$(dirname "$0")/../../support/qr_check.sh"

mkdir -p "$work/site"
cp "$program" "$work/site/lumivo"
printf 'served without a network' >"$work/site/index.htm"

start_display openbox || fail "no display"
suppress_desktop_leaks
# The X server's socket is a file, which the namespace still reaches. Loopback is up,
# as on a computer whose only adapter is its own.
XDG_RUNTIME_DIR=$work unshare -n -- sh -c 'ip link set lo up && exec "$0"' "$work/site/lumivo" \
  >"$work/lumivo.log" 2>&1 &
app_pid=$!
window=$(timeout 90 xdotool search --sync --onlyvisible --name '^LumivoV3\.2$' | head -n 1) ||
  fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"
top=$((HEIGHT - controls_height))
[ "$top" -gt 0 ] || fail "unexpected window height $HEIGHT"

click() { xdotool mousemove --window "$window" "$1" $((top + $2)) click 1; }

# A box's whole text, copied out of it as a person would.
box_text() {
  printf '' | xclip -selection clipboard -i
  click "$1" "$2"
  xdotool key ctrl+a ctrl+c
  wait_for 50 eval '[ -n "$(xclip -selection clipboard -o 2>/dev/null)" ]' || fail "nothing copied from the box at $1,$2"
  xclip -selection clipboard -o
}

code_window() { xdotool search --onlyvisible --name '^二维码$' 2>/dev/null | head -n 1 | grep .; }
open_menu() { xdotool search --onlyvisible --class lumivo 2>/dev/null | grep -vx "$window" | head -n 1 | grep .; }

address=$(box_text "$url_box_x" "$url_box_y")
[ "$address" = "http://127.0.0.1/" ] || fail "the URL box shows '$address' with no network"
echo "ok the URL box shows $address"
log_has_note() { box_text "$client_log_x" "$client_log_y" | grep -q '未找到网络'; }
wait_for 50 log_has_note || fail "the client log does not say that no network was found: '$(box_text "$client_log_x" "$client_log_y")'"
echo "ok the client log says: $(box_text "$client_log_x" "$client_log_y" | head -n 1)"

xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key alt+s
wait_for 100 open_menu || fail "Alt+S opened no menu"
xdotool key q
wait_for 100 code_window || fail "Alt+S, Q showed no window 二维码"
check_shown_code "$(code_window)" "$address" 5 || fail "the window 二维码"
eval "$(xdotool getwindowgeometry --shell "$(code_window)")"
[ "$HEIGHT" -gt "$WIDTH" ] || fail "nothing written under the code ($WIDTH x $HEIGHT)"
if [ -n "$screenshot" ]; then
  xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot" || fail "no screenshot"
fi
xdotool windowactivate --sync "$(code_window)" key Escape 2>/dev/null || true
wait_for 50 eval '! code_window' || fail "Esc did not close the window 二维码"

# The address opens: 启动 serves port 80 in the namespace, where nothing else listens.
click "$start_x" "$start_y"
fetch() { nsenter --net="/proc/$app_pid/ns/net" curl -s --max-time 5 "$address"; }
wait_for 100 eval '[ "$(fetch)" = "served without a network" ]' || fail "$address did not serve the folder"
echo "ok $address serves the folder on this computer"

# Stop, then close without a question.
xdotool windowactivate --sync "$window" 2>/dev/null || true
click 251 27
wait_for 50 eval '! fetch' || fail "停止 did not stop serving"
xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
expect_app_end 100
echo "no network end-to-end: passed"
