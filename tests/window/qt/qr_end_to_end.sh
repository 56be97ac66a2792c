#!/usr/bin/env bash
# The window 二维码 of the real program on a virtual X display, driven by keyboard as
# a person would: Alt+S, Q opens it; its picture, captured from the screen, is read
# by zbarimg and must give the URL box's text (copied out of the box); each module
# is at least 5 pixels at 100 % scale (more at a larger scale) with its quiet zone
# around the code. Esc closes it; after the port changed it shows the new address;
# the close key closes it too.
# Usage: qr_end_to_end.sh PATH/TO/lumivo [SCREENSHOT.png]
# QT_SCALE_FACTOR runs it at another display scale.
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}

need_tools Xvfb openbox xlogo xdotool xwininfo xprop xclip xwd xwdtopnm zbarimg python3
if [ -n "$screenshot" ]; then
  need_tools pnmtopng
fi

# Controls' places in the area below the menu bar, from the window's layout.
readonly controls_height=208
readonly port_box_x=113 port_box_y=27 url_box_x=180 url_box_y=91

window_test_begin qr
. "$(dirname "$0")/../../support/qr_check.sh"

mkdir -p "$work/site"
cp "$program" "$work/site/lumivo"

start_display openbox || fail "no display"
suppress_desktop_leaks
XDG_RUNTIME_DIR=$work "$work/site/lumivo" >"$work/lumivo.log" 2>&1 &
app_pid=$!
window=$(timeout 90 xdotool search --sync --onlyvisible --name '^LumivoV3\.2$' | head -n 1) ||
  fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"
scale=${QT_SCALE_FACTOR:-1}
px() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
top=$((HEIGHT - $(px "$controls_height")))
[ "$top" -gt 0 ] || fail "unexpected window height $HEIGHT"

click() {  # click X Y in the window's controls area
  xdotool mousemove --window "$window" "$(px "$1")" $((top + $(px "$2"))) click 1
}

# The URL box's whole text, copied out of it as a person would.
url_box_text() {
  printf '' | xclip -selection clipboard -i
  click "$url_box_x" "$url_box_y"
  xdotool key ctrl+a ctrl+c
  wait_for 50 eval '[ -n "$(xclip -selection clipboard -o 2>/dev/null)" ]' || fail "nothing copied from the URL box"
  xclip -selection clipboard -o
}

code_window() { xdotool search --onlyvisible --name '^二维码$' 2>/dev/null | head -n 1 | grep .; }
# A window of the program's other than the control window: its open menu.
open_menu() { xdotool search --onlyvisible --class lumivo 2>/dev/null | grep -vx "$window" | head -n 1 | grep .; }

open_code_window() {  # Alt+S, then Q once the menu is open
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key alt+s
  wait_for 100 open_menu || fail "Alt+S opened no menu"
  xdotool key q
  wait_for 100 code_window || fail "Alt+S, Q showed no window 二维码"
}

address=$(url_box_text)
case $address in http://*/) ;; *) fail "unexpected URL box text '$address'" ;; esac
open_code_window
check_shown_code "$(code_window)" "$address" "$(px 5)" || fail "the window 二维码 at first"
if [ -n "$screenshot" ]; then
  frame=$(xwininfo -id "$(code_window)" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  xwd -silent -id "${frame:-$(code_window)}" | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot" || fail "no screenshot"
fi

# Esc closes it.
xdotool windowactivate --sync "$(code_window)" key Escape 2>/dev/null || true
wait_for 50 eval '! code_window' || fail "Esc did not close the window 二维码"

# Another port makes another address, and the window opened again shows it.
click "$port_box_x" "$port_box_y"
xdotool key ctrl+a BackSpace
xdotool type --delay 50 8080
changed=$(url_box_text)
[ "$changed" != "$address" ] || fail "the URL box did not change with the port"
case $changed in *:8080/) ;; *) fail "the URL box shows '$changed' for port 8080" ;; esac
open_code_window
check_shown_code "$(code_window)" "$changed" "$(px 5)" || fail "the window 二维码 after the port changed"

# The window manager's close key (the close box's message) closes it too.
xdotool windowactivate --sync "$(code_window)" key alt+F4 2>/dev/null || true
wait_for 50 eval '! code_window' || fail "the close key did not close the window 二维码"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended with the window 二维码"

# A long path typed onto the end of the URL box: the code grows to version 9 and the
# address under it takes several lines.
long_path=$(printf '%%E7%%85%%A7%%E7%%89%%87/2026-12-01/%.0s' 1 2 3 4)IMG_20261201_103355.jpg
click "$url_box_x" "$url_box_y"
xdotool key End
xdotool type --delay 20 "$long_path"
edited=$(url_box_text)
[ "$edited" = "$changed$long_path" ] || fail "the URL box holds '$edited' after typing"
open_code_window
check_shown_code "$(code_window)" "$edited" "$(px 5)" || fail "the window 二维码 with an edited address"
if [ -n "$screenshot" ]; then
  xwd -silent -id "$(code_window)" | xwdtopnm 2>/dev/null | pnmtopng >"${screenshot%.png}-long.png" || fail "no screenshot"
fi
xdotool windowactivate --sync "$(code_window)" key Escape 2>/dev/null || true
wait_for 50 eval '! code_window' || fail "Esc did not close the window 二维码"

# The program, not serving, closes without a question.
xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
expect_app_end 100
echo "qr end-to-end: passed"
