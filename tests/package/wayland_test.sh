#!/usr/bin/env bash
# The program unpacked from the Debian package starts natively on Wayland, as on
# Debian's default desktop session: on a headless weston, with no X display at all,
# Qt's Wayland plugin (which the package recommends) connects, and the window comes
# up with its caption, draws a picture and keeps running, in its skin.
# Usage: wayland_test.sh DIST_FOLDER VERSION [SCREENSHOT.png]
# Exits 77 (skipped) when weston, Qt's Wayland plugin or another tool is missing.
set -euo pipefail
dist=$1
version=$2
shot=${3:-}

for tool in dpkg-deb weston; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  { echo "skipped: Qt's Wayland plugin (qt6-wayland) is not installed"; exit 77; }
deb=$(ls "$dist"/lumivo_"$version"_*.deb 2>/dev/null | head -n 1)

work=$(mktemp -d /tmp/lumivo-wayland.XXXXXX)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/desktop.sh"
weston_pid="" app_pid=""
cleanup() {
  for pid in $app_pid $weston_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for log in weston lumivo; do
    [ -s "$work/$log.log" ] && { echo "$log's output:" >&2; grep -v '^\[' "$work/$log.log" | tail -n 15 >&2; }
  done
  exit 1
}
[ -n "$deb" ] || fail "no lumivo_${version}_*.deb in $dist"

dpkg-deb -x "$deb" "$work/root"
mkdir -m 700 "$work/run"
socket=lumivo-test
# Drawn in memory (pixman) and with the screenshot interface open (--debug).
XDG_RUNTIME_DIR=$work/run weston --backend=headless-backend.so --use-pixman --debug --width=640 --height=480 \
  --socket="$socket" --idle-time=0 --no-config >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_for 100 test -S "$work/run/$socket" || fail "weston did not start"

# A Wayland session as the desktop starts programs in it: no DISPLAY, Qt left to
# choose its platform. WAYLAND_DEBUG shows what the program asks of the compositor.
env -u DISPLAY -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$work/run" \
  WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client "$work/root/usr/bin/lumivo" >"$work/lumivo.log" 2>&1 &
app_pid=$!

# The caption given to a toplevel window, then a picture of it handed over.
titled() { grep -q 'xdg_toplevel@[0-9]*\.set_title("LumivoV3\.2")' "$work/lumivo.log"; }
drawn() { sed -n '/set_title("LumivoV3\.2")/,$p' "$work/lumivo.log" | grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@'; }
wait_for 300 titled || fail "no Wayland window with the caption LumivoV3.2 appeared"
wait_for 300 drawn || fail "the window never drew a picture"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
! grep -q 'SkinAttachRes' "$work/lumivo.log" || fail "the skin library was not taken"
if [ -n "$shot" ] && command -v weston-screenshooter >/dev/null; then
  (cd "$work" && XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY="$socket" weston-screenshooter) &&
    cp "$work"/wayland-screenshot-*.png "$shot" || fail "no screenshot"
fi
echo "the program runs natively on Wayland: passed"
