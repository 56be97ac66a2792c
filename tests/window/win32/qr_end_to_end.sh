#!/usr/bin/env bash
# The window 二维码 of the real lumivo.exe under Wine on a virtual X display, driven by
# keyboard as a person would: Alt+S, Q opens it; its picture, captured from the
# screen, is read by zbarimg and must give the URL box's text (copied out of the
# box); each module is at least 5 pixels at 96 dpi (more at a higher density) with
# its quiet zone around the code. Esc closes it; after the port changed it shows the
# new address; the close key closes it too.
# Usage: qr_end_to_end.sh PATH/TO/lumivo.exe [SCREENSHOT.png]
# LUMIVO_WINE_DPI runs it at another screen density (see desktop.sh).
# Runs in a Wine prefix of its own. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}

need_tools wine wineserver Xvfb openbox xlogo xdotool xwininfo xprop xclip xwd xwdtopnm zbarimg python3
if [ -n "$screenshot" ]; then
  need_tools pnmtopng
fi

window_test_begin qr-win
. "$(dirname "$0")/../../support/qr_check.sh"
. "$(dirname "$0")/keyboard.sh"

code_window() { find_window '^二维码$'; }

mkdir -p "$work/site"
cp "$program" "$work/site/lumivo.exe"

start_display openbox || fail "no display"
export WINEPREFIX=$work/wine WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init >"$work/wineboot.log" 2>&1 || fail "the Wine prefix could not be made"
wine_set_dpi || fail "no screen density"
wine "$work/site/lumivo.exe" >"$work/lumivo.log" 2>&1 &
app_pid=$!
wait_for 1200 find_window '^LumivoV3\.2$' || fail "the window did not appear"
window=$(find_window '^LumivoV3\.2$')
least=$(( (5 * ${LUMIVO_WINE_DPI:-96} + 48) / 96 ))

# The URL box's whole text, copied out of it: the focus is in the port box, and Tab
# reaches the URL box after 启动, 停止, 托盘, the web-root box and 浏览, selecting its text.
url_box_text() {
  printf '' | xclip -selection clipboard -i
  keys Tab Tab Tab Tab Tab Tab ctrl+c
  wait_for 50 eval '[ -n "$(xclip -selection clipboard -o 2>/dev/null)" ]' || fail "nothing copied from the URL box"
  xclip -selection clipboard -o
}

open_code_window() {
  keys alt+s q
  wait_for 100 code_window || fail "Alt+S, Q showed no window 二维码"
}

address=$(url_box_text)
case $address in http://*/) ;; *) fail "unexpected URL box text '$address'" ;; esac
open_code_window
check_shown_code "$(code_window)" "$address" "$least" || fail "the window 二维码 at first"
if [ -n "$screenshot" ]; then
  frame=$(xwininfo -id "$(code_window)" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  xwd -silent -id "${frame:-$(code_window)}" | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot" || fail "no screenshot"
fi

# Esc closes it.
xdotool windowactivate --sync "$(code_window)" 2>/dev/null || true
xdotool key Escape
wait_for 50 eval '! code_window' || fail "Esc did not close the window 二维码"

# Another port makes another address, and the window opened again shows it. The
# focus came back to the URL box; three Tabs on, the port box, its text selected.
keys Tab Tab Tab
xdotool type --delay 50 8080
changed=$(url_box_text)
case $changed in *:8080/) ;; *) fail "the URL box shows '$changed' for port 8080" ;; esac
open_code_window
check_shown_code "$(code_window)" "$changed" "$least" || fail "the window 二维码 after the port changed"

# The close key (the close box's message) closes it too.
xdotool windowactivate --sync "$(code_window)" 2>/dev/null || true
xdotool key alt+F4
wait_for 50 eval '! code_window' || fail "the close key did not close the window 二维码"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended with the window 二维码"

# A long path typed onto the end of the URL box: the code grows to version 9 and the
# address under it takes several lines.
long_path=$(printf '%%E7%%85%%A7%%E7%%89%%87/2026-12-01/%.0s' 1 2 3 4)IMG_20261201_103355.jpg
# The focus came back to the URL box; nine Tabs go round to it again, selecting it all.
keys End
xdotool type --delay 20 "$long_path"
printf '' | xclip -selection clipboard -i
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab ctrl+c
wait_for 50 eval '[ -n "$(xclip -selection clipboard -o 2>/dev/null)" ]' || fail "nothing copied from the URL box"
edited=$(xclip -selection clipboard -o)
[ "$edited" = "$changed$long_path" ] || fail "the URL box holds '$edited' after typing"
open_code_window
check_shown_code "$(code_window)" "$edited" "$least" || fail "the window 二维码 with an edited address"
if [ -n "$screenshot" ]; then
  xwd -silent -id "$(code_window)" | xwdtopnm 2>/dev/null | pnmtopng >"${screenshot%.png}-long.png" || fail "no screenshot"
fi
xdotool windowactivate --sync "$(code_window)" 2>/dev/null || true
xdotool key Escape
wait_for 50 eval '! code_window' || fail "Esc did not close the window 二维码"

# The program, not serving, closes without a question.
keys alt+F4
expect_app_end 200
echo "qr end-to-end: passed"
