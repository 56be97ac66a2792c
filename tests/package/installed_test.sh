#!/usr/bin/env bash
# The Debian package installed for real with dpkg, in a mount and network namespace
# of the test's own where /usr, /etc and /var are overlays that vanish with it, and
# the program started there by a throwaway ordinary user:
# - the post-install step gave the program the right to bind port 80, and it does,
#   the window in its skin and the folder chooser opening as before;
# - with a sharing folder set for the desktop, the web-root box offers it, and the
#   program's own files are not served;
# - without one, the box is empty;
# - run by root, who may write anywhere (`sudo lumivo`), the program in /usr/bin,
#   /usr/local/bin or /opt offers root's sharing folder too, never its own folder,
#   and serves none of its files;
# - the program finds its skin library in /usr/lib/ARCH/lumivo and never writes one
#   beside itself.
# Usage: installed_test.sh DIST_FOLDER VERSION
# Exits 77 (skipped) where the machine does not allow it: not root, no namespaces
# or overlays, or a tool missing.
set -euo pipefail
dist=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "skipped: $*"; exit 77; }

if [ "${LUMIVO_IN_NAMESPACE:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
  for tool in unshare dpkg useradd setpriv getcap ip Xvfb openbox xlogo xdotool xprop xclip curl sha256sum ss; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  unshare --mount --net true 2>/dev/null || skip "no mount and network namespaces here"
  LUMIVO_IN_NAMESPACE=1 exec unshare --mount --net --propagation private bash "$0" "$@"
fi

deb=$(ls "$dist"/lumivo_"$version"_*.deb 2>/dev/null | head -n 1)
work=$(mktemp -d /tmp/lumivo-installed.XXXXXX)
chmod 755 "$work"
. "$here/../support/desktop.sh"
. "$here/desktop_program.sh"
cleanup() {
  stop_desktop
  for folder in /usr /etc /var /opt; do umount "$folder" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "$deb" ] || fail "no lumivo_${version}_*.deb in $dist"

# The namespace's own loopback; in a fresh network namespace ports below 1024 are
# root's alone, whatever the machine allows outside.
ip link set lo up
[ "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start)" -gt 80 ] ||
  skip "ordinary users may bind port 80 here anyway"

for folder in /usr /etc /var; do
  name=${folder#/}
  mkdir -p "$work/overlay/$name/upper" "$work/overlay/$name/work"
  mount -t overlay overlay \
    -o "lowerdir=$folder,upperdir=$work/overlay/$name/upper,workdir=$work/overlay/$name/work" "$folder" ||
    skip "$folder cannot be overlaid here"
done
mount -t tmpfs tmpfs /opt || skip "/opt cannot be mounted here"

DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }
getcap /usr/bin/lumivo | grep -q 'cap_net_bind_service=ep' ||
  fail "the installed program lacks the bind right: $(getcap /usr/bin/lumivo)"

user=lumivo-test
home=$work/home
useradd --create-home --home-dir "$home" --shell /bin/sh "$user"
mkdir -p "$home/Public" "$home/run"
head -c 300000 /dev/urandom >"$home/Public/data.bin"
chmod 700 "$home/run"
chown -R "$user:" "$home"

start_display openbox || fail "no display"

# run_as_user: starts the installed program as the throwaway user, with the
# environment of a desktop session of its own.
run_as_user() {
  start_program setpriv --reuid="$user" --regid="$user" --init-groups --reset-env \
    env HOME="$home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 /usr/bin/lumivo
}
status_of() { curl -s --max-time 10 -o /dev/null -w '%{http_code}' "http://127.0.0.1/$1"; }

# 1. The desktop names a sharing folder.
mkdir -p "$home/.config"
printf 'XDG_PUBLICSHARE_DIR="$HOME/Public"\n' >"$home/.config/user-dirs.dirs"
chown -R "$user:" "$home/.config"
run_as_user
skinned || fail "the skin library was not taken"

# The folder chooser opens and closes from the keyboard: 浏览 is the next one after the box.
to_web_root_box
offered=$(box_text) || fail "the web-root box could not be read"
[ "$offered" = "$home/Public" ] || fail "the web-root box offers '$offered', not the sharing folder"
keys Tab space
chooser_open() { xdotool search --onlyvisible --pid "$app_pid" | grep -vqx "$window"; }
wait_for 100 chooser_open || fail "浏览 did not open the folder chooser"
xdotool key Escape
wait_for 100 eval '! chooser_open' || fail "the folder chooser did not close"

# Back to 启动 from 浏览, on the port box's 80.
keys shift+Tab
web_root_box_to_start
keys space
wait_for 600 listening 80 || fail "the server does not listen on port 80 for an ordinary user"
curl -sS --max-time 10 -o "$work/got" "http://127.0.0.1/data.bin" || fail "the download failed"
[ "$(sha256sum <"$work/got")" = "$(sha256sum <"$home/Public/data.bin")" ] || fail "data.bin arrived changed"
for own in lumivo .SkinLib.so; do
  [ "$(status_of "$own")" = 404 ] || fail "the program serves its own $own"
done
stop_program

# 2. No sharing folder: the box is empty, and 启动 will ask for one.
rm "$home/.config/user-dirs.dirs"
run_as_user
to_web_root_box
offered=$(box_text) || fail "the web-root box could not be read"
[ -z "$offered" ] || fail "without a sharing folder the web-root box offers '$offered'"
stop_program

# 3. Root, with a sharing folder of its own, runs the program where it was installed
# and where an administrator may put it. The system folder is root's to write, yet
# it is never offered, and no library is written into it.
root_home=$work/root-home
mkdir -p "$root_home/Public" "$root_home/.config" "$root_home/run"
chmod 700 "$root_home/run"
printf 'XDG_PUBLICSHARE_DIR="$HOME/Public"\n' >"$root_home/.config/user-dirs.dirs"
head -c 1000 /dev/urandom >"$root_home/Public/root.bin"
run_as_root() {
  start_program env -i HOME="$root_home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$root_home/run" LANG=C.UTF-8 "$1"
}
mkdir -p /usr/local/bin /opt/lumivo
cp /usr/bin/lumivo /usr/local/bin/lumivo
cp /usr/bin/lumivo /opt/lumivo/lumivo
for program in /usr/bin/lumivo /usr/local/bin/lumivo /opt/lumivo/lumivo; do
  run_as_root "$program"
  to_web_root_box
  offered=$(box_text) || fail "the web-root box could not be read ($program run by root)"
  [ "$offered" = "$root_home/Public" ] ||
    fail "$program run by root offers '$offered', not root's sharing folder"
  if [ "$program" = /usr/bin/lumivo ]; then
    skinned || fail "the skin library in /usr/lib/ARCH/lumivo was not taken"
    web_root_box_to_start
    keys space
    wait_for 600 listening 80 || fail "the server run by root does not listen on port 80"
    [ "$(status_of root.bin)" = 200 ] || fail "root's sharing folder is not served"
    for own in lumivo SkinLib.so bash; do
      [ "$(status_of "$own")" = 404 ] || fail "the program run by root serves $own"
    done
  fi
  stop_program
  [ ! -e "$(dirname "$program")/.SkinLib.so" ] || fail "$program run by root wrote a skin library beside itself"
done
echo "installed program: passed"
