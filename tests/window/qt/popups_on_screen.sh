#!/usr/bin/env bash
# The real program's pop-ups as a person sees them on a light X desktop (Xvfb and
# openbox, no compositor): both drop-down menus, a message box with OK and the
# close question with OK and Cancel are read back from the whole screen (the root
# window, not the pop-up's own window) and must show text on a light ground, not
# a black box. The window offers no maximize: the window manager allows none, and
# a click on the frame's maximize place leaves its size alone. The program runs with
# an English desktop language, and what Qt draws itself (the question's buttons, a
# box's right-click menu) is read from the screen in Chinese.
# Usage: popups_on_screen.sh PATH/TO/lumivo [CLOSE-QUESTION-SCREENSHOT.png]
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

program=$1
screenshot=${2:-}

need_tools Xvfb openbox xlogo xdotool xwininfo xprop xwd xwdtopnm pamcut ppmtopgm pgmhist pnmtopng pnmscale ss \
  tesseract localedef

# Ports of the end-to-end test's range, below the system's ephemeral ports.
readonly lowest_port=32384 highest_port=32767
# Controls' places in the area below the menu bar, from the window's layout.
readonly controls_height=208 port_box_x=113 start_x=187 button_row_y=27
# The two menus' titles on the menu bar.
readonly help_menu_x=30 author_menu_x=100 menu_bar_y=8
# The web-root box, in the same area.
readonly web_root_x=150 web_root_y=59

window_test_begin popups

mkdir -p "$work/site"
cp "$program" "$work/site/lumivo"
start_display openbox || fail "no display"
suppress_desktop_leaks
# An English desktop as a person has it, its locale made for this run alone.
mkdir -p "$work/locale"
localedef -i en_US -f UTF-8 "$work/locale/en_US.UTF-8" >/dev/null 2>&1 || fail "no English locale"
LOCPATH=$work/locale LANG=en_US.UTF-8 LC_ALL='' LC_MESSAGES='' LANGUAGE='' XDG_RUNTIME_DIR=$work \
  "$work/site/lumivo" >"$work/lumivo.log" 2>&1 &
app_pid=$!
window=$(timeout 90 xdotool search --sync --onlyvisible --name '^LumivoV3\.2$' | head -n 1) ||
  fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"
top=$((HEIGHT - controls_height))

# geometry ID: "X Y W H" of a window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}

# screen_text NAME ID: reads the whole screen and checks the part where window ID
# lies: not black, a light ground with dark text on it.
screen_text() {
  local name=$1 x y w h
  read -r x y w h <<<"$(geometry "$2")"
  xwd -root -silent | xwdtopnm 2>/dev/null >"$work/screen.ppm" || fail "no screenshot"
  pamcut -left "$x" -top "$y" -width "$w" -height "$h" "$work/screen.ppm" | ppmtopgm | pgmhist -machine |
    awk -v name="$name" '{ n += $2; if ($1 < 16) black += $2; if ($1 < 110) dark += $2; if ($1 >= 160) light += $2 }
      END {
        printf "%s: %d pixels, %d%% black, %d%% dark, %d%% light\n", name, n, 100 * black / n, 100 * dark / n, 100 * light / n
        exit !(n > 0 && black * 2 < n && light * 2 > n && dark > 20)
      }' >"$work/measure"
}
# screen_words NAME "X Y W H" MODE WORD...: reads the words in that part of the last
# screenshot (enlarged for the reader; MODE: "lines" of a menu, or one "line") and
# checks that one of the WORDs is among them.
screen_words() {
  local name=$1 x y w h psm=6 word
  read -r x y w h <<<"$2"
  [ "$3" = line ] && psm=7
  shift 3
  pamcut -left "$x" -top "$y" -width "$w" -height "$h" "$work/screen.ppm" | pnmscale 3 | pnmtopng >"$work/words.png"
  tesseract "$work/words.png" - -l chi_sim --psm "$psm" 2>/dev/null | tr -d ' ' >"$work/words.txt"
  for word in "$@"; do
    grep -q "$word" "$work/words.txt" && { echo "$name reads $word"; return 0; }
  done
  cat "$work/words.txt" >&2
  fail "$name reads none of: $*"
}
# screen_shows_text NAME ID: waits until the pop-up's first paint reaches the screen.
screen_shows_text() {
  wait_for 50 screen_text "$@" || screen_text "$@" || { cat "$work/measure" >&2; fail "$1 does not show on the screen"; }
  cat "$work/measure"
}

# The pop-up menu the program shows: a mapped window of its own besides the control window.
menu_window() {
  local id
  for id in $(xdotool search --onlyvisible --class '^lumivo$' 2>/dev/null); do
    [ "$id" = "$window" ] && continue
    xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && { echo "$id"; return 0; }
  done
  return 1
}
message_box() { xdotool search --onlyvisible --name '^信息：$' | head -n 1; }
gone() { ! "$@"; }

open_menu() {  # open_menu X: clicks the menu title at X on the menu bar
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool mousemove --window "$window" "$1" "$menu_bar_y" click 1
  wait_for 50 menu_window || fail "the menu at $1 did not open"
}

for menu in "$help_menu_x 使用说明" "$author_menu_x 作者E-mial"; do
  read -r x name <<<"$menu"
  open_menu "$x"
  screen_shows_text "menu $name" "$(menu_window)"
  xdotool key Escape
  wait_for 50 gone menu_window || fail "the menu $name did not close"
done

# 使用说明 → 打开: a message box with OK.
open_menu "$help_menu_x"
xdotool key Down Return
wait_for 50 message_box || fail "no message box from 打开"
screen_shows_text "message box 请看说明" "$(message_box)"
xdotool windowactivate --sync "$(message_box)" key Return 2>/dev/null
wait_for 50 gone message_box || fail "the message box did not close"

# While serving, closing asks with OK and Cancel.
port=$(free_port "$lowest_port" "$highest_port") || fail "no free port"
xdotool mousemove --window "$window" "$port_box_x" $((top + button_row_y)) click --repeat 3 1
xdotool key ctrl+a BackSpace
xdotool type --delay 50 "$port"
xdotool mousemove --window "$window" "$start_x" $((top + button_row_y)) click 1
wait_for 600 listening "$port" || fail "the server does not listen on $port"
xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null
wait_for 100 message_box || fail "no question on closing while serving"
question=$(message_box)
screen_shows_text "close question" "$question"
if [ -n "$screenshot" ]; then
  # The control window's frame with the question over it, as it is on the screen.
  frame=$(xwininfo -id "$window" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  read -r x y w h <<<"$(geometry "${frame:-$window}")"
  pamcut -left "$x" -top "$y" -width "$w" -height "$h" "$work/screen.ppm" | pnmtopng >"$screenshot" ||
    fail "no screenshot of the close question"
fi
# Qt's own buttons in Chinese, although the desktop speaks English: the right half of
# the question's button row holds them, below its own text (which says 确定 too).
read -r x y w h <<<"$(geometry "$question")"
screen_words "close question's buttons" "$((x + w / 2)) $((y + h - 32)) $((w / 2)) 30" line 确定 取消
xdotool windowactivate --sync "$question" key Escape 2>/dev/null
wait_for 50 gone message_box || fail "the question did not close"

# A box's right-click menu (the web-root box, read-only while serving) in Chinese too.
xdotool mousemove --window "$window" "$web_root_x" $((top + web_root_y)) click 3
wait_for 50 menu_window || fail "no menu on a right click in the web-root box"
screen_shows_text "web-root box menu" "$(menu_window)"
screen_words "web-root box menu" "$(geometry "$(menu_window)")" lines 复制 全选
xdotool key Escape
wait_for 50 gone menu_window || fail "the web-root box's menu did not close"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended although the close was refused"

# No maximize: the window manager offers none, and its frame's maximize place does nothing.
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
case $actions in
  *MINIMIZE*) ;;
  *) fail "the window cannot be minimized: $actions" ;;
esac
case $actions in
  *MAXIMIZE* | *RESIZE*) fail "the window manager lets the window grow: $actions" ;;
esac
frame=$(xwininfo -id "$window" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
read -r x y w h <<<"$(geometry "$frame")"
# Openbox's title bar ends in minimize, maximize and close, 16 pixels apart; a
# double click on the title maximizes what may be maximized.
xdotool mousemove --window "$frame" $((w - 28)) 10 click 1
xdotool mousemove --window "$frame" $((w / 2)) 10 click --repeat 2 --delay 80 1
# Openbox has handled the clicks once it has handled a later request.
xdotool windowactivate --sync "$window" 2>/dev/null
xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED && fail "the window was maximized"
[ "$(geometry "$frame")" = "$x $y $w $h" ] || fail "the window changed its size: $(geometry "$frame")"
echo "pop-ups on screen: passed"
