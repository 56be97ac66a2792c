#!/usr/bin/env bash
# The real program's skin on a virtual X display, in four folders: a fresh one
# (the library appears beside the program with the built bytes and the window
# wears skin 9), one where someone planted a library of their own under the
# library's name (it never runs: the built bytes take its place and the window
# wears skin 9), one holding a folder of the library's name (left as it was, one
# line on stderr, the window in the system's look), and a read-only one (no file,
# one line on stderr, a window without skin).
# Usage: skin_end_to_end.sh PATH/TO/lumivo PATH/TO/.SkinLib.so PATH/TO/planted_skin_library.so
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
. "$(dirname "$0")/../window_lib.sh"

# Absolute: the script works in its own folder.
program=$(realpath "$1")
library=$(realpath "$2")
planted=$(realpath "$3")

need_tools Xvfb xdotool xwd xwdtopnm pnmcut pnmnoraw cmp stat python3

window_test_begin skin-e2e
window_test_undo() {
  umount "$work/readonly" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
}

start_display || fail "no display"
suppress_desktop_leaks
# The planted library leaves its marker in the current folder.
cd "$work"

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

# 2. A library of someone else's under the library's name, writable by others too.
# That it leaves its marker when loaded is seen first, so its absence later means something.
mkdir -p "$work/probe" "$work/planted"
(cd "$work/probe" && python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1])' "$planted") ||
  fail "the planted library does not load"
[ -f "$work/probe/planted-library-ran" ] || fail "the planted library leaves no marker when loaded"
cp "$program" "$work/planted/lumivo"
cp "$planted" "$work/planted/.SkinLib.so"
chmod 666 "$work/planted/.SkinLib.so"
window_of "$work/planted/lumivo"
[ -e "$work/planted-library-ran" ] && fail "the program ran the library planted beside it"
cmp -s "$work/planted/.SkinLib.so" "$library" || fail "the planted library was not replaced by the built one"
(((8#$(stat -c '%a' "$work/planted/.SkinLib.so") & 8#022) == 0)) || fail "the library written again may be changed by others"
in_skin_nine "$menu_colour" || fail "the window is not in skin 9 (menu bar $menu_colour)"
grep -q SkinAttachRes "$work/lumivo.log" && fail "a skinned start reported a problem"
echo "menu bar: $menu_colour"
stop_program

# 2b. A folder of the library's name: not the program's to remove.
mkdir -p "$work/foreign/.SkinLib.so"
printf 'kept\n' >"$work/foreign/.SkinLib.so/inside"
cp "$program" "$work/foreign/lumivo"
touch -d '2001-01-01 00:00:00' "$work/foreign/.SkinLib.so"
before=$(state_of "$work/foreign/.SkinLib.so")
window_of "$work/foreign/lumivo"
[ "$(state_of "$work/foreign/.SkinLib.so")" = "$before" ] || fail "the folder of the library's name was changed"
[ "$(cat "$work/foreign/.SkinLib.so/inside")" = kept ] || fail "the file inside that folder changed"
in_skin_nine "$menu_colour" && fail "a folder of the library's name gave the skin"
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
