#!/usr/bin/env bash
# The real program's skin on a virtual X display, in three folders: a fresh one
# (the library appears beside the program with the built bytes and the window
# wears skin 9), one holding a foreign file of the library's name (left exactly
# as it was, one line on stderr, the window in the system's look), and a
# read-only one (no file, one line on stderr, a window without skin).
# Usage: skin_end_to_end.sh PATH/TO/lumivo PATH/TO/.SkinLib.so
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail

program=$1
library=$2

for tool in Xvfb xdotool xwd xwdtopnm pnmcut pnmnoraw cmp stat; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/lumivo-skin-e2e.XXXXXX)
. "$(dirname "$0")/../../support/desktop.sh"
app_pid=""
cleanup() {
  end_processes $app_pid $xvfb_pid
  umount "$work/readonly" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_display || fail "no display"
suppress_desktop_leaks

# Starts the program with the command line given, waits for its window and
# leaves the colour of the menu bar's top left in $menu_colour ("R G B").
window_of() {
  XDG_RUNTIME_DIR=$work "$@" >"$work/lumivo.log" 2>&1 &
  app_pid=$!
  window=$(timeout 90 xdotool search --sync --onlyvisible --name '^LumivoV3\.2$' | head -n 1) ||
    fail "the window did not appear"
  # The window is drawn once it is mapped; give the first paint its chance to land.
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    menu_colour=$(xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmcut -left 4 -top 3 -width 1 -height 1 |
      pnmnoraw | tail -n +4 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    [ -n "$menu_colour" ] && [ "$menu_colour" != "0 0 0" ] && break
    sleep 0.1
  done
}
stop_program() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
# Skin 9 paints its menu bar in its caption colours, #2c8479 to #216a61.
in_skin_nine() {
  local r g b
  read -r r g b <<<"$1"
  [ "$r" -ge 30 ] && [ "$r" -le 48 ] && [ "$g" -ge 100 ] && [ "$g" -le 135 ] && [ "$b" -ge 92 ] && [ "$b" -le 126 ]
}
said_once() {  # one line on stderr names the library file and the entry point
  [ "$(grep -c 'SkinAttachRes' "$work/lumivo.log")" -eq 1 ] && grep -q "$1" "$work/lumivo.log"
}
state_of() { stat -c '%F %s %a %Y' "$1"; }

# 1. A fresh folder.
mkdir -p "$work/fresh"
cp "$program" "$work/fresh/lumivo"
window_of "$work/fresh/lumivo"
[ -f "$work/fresh/.SkinLib.so" ] || fail "no library beside the program"
cmp -s "$work/fresh/.SkinLib.so" "$library" || fail "the written library differs from the built one"
in_skin_nine "$menu_colour" || fail "the window is not in skin 9 (menu bar $menu_colour)"
grep -q SkinAttachRes "$work/lumivo.log" && fail "a skinned start reported a problem"
echo "menu bar: $menu_colour"
stop_program

# 2. A foreign file of the library's name.
mkdir -p "$work/foreign"
cp "$program" "$work/foreign/lumivo"
printf 'not a library\n' >"$work/foreign/.SkinLib.so"
chmod 604 "$work/foreign/.SkinLib.so"
touch -d '2001-01-01 00:00:00' "$work/foreign/.SkinLib.so"
before=$(state_of "$work/foreign/.SkinLib.so")
window_of "$work/foreign/lumivo"
[ "$(state_of "$work/foreign/.SkinLib.so")" = "$before" ] || fail "the foreign file was changed"
[ "$(cat "$work/foreign/.SkinLib.so")" = "not a library" ] || fail "the foreign file's contents changed"
in_skin_nine "$menu_colour" && fail "a foreign library gave the skin"
said_once "$work/foreign/.SkinLib.so" || fail "no single line naming the library and SkinAttachRes"
kill -0 "$app_pid" || fail "the program ended"
echo "menu bar: $menu_colour"
stop_program

# 3. A read-only folder: a read-only bind mount where the system allows one
# (root ignores permission bits), permission bits otherwise.
mkdir -p "$work/readonly"
cp "$program" "$work/readonly/lumivo"
if [ "$(id -u)" -eq 0 ]; then
  unshare -m true 2>/dev/null || { echo "skipped: no mount namespace for a read-only folder"; exit 77; }
  window_of unshare -m bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$1/lumivo"' \
    _ "$work/readonly"
else
  chmod 555 "$work/readonly"
  window_of "$work/readonly/lumivo"
fi
[ -e "$work/readonly/.SkinLib.so" ] && fail "a library appeared in the read-only folder"
in_skin_nine "$menu_colour" && fail "the read-only folder gave a skinned window"
said_once "$work/readonly/.SkinLib.so" || fail "no single line naming the library and SkinAttachRes"
echo "menu bar: $menu_colour"
stop_program
echo "skin end-to-end: passed"
