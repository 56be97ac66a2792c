#!/usr/bin/env bash
# The program unpacked from the Debian package (dpkg-deb -x into a temporary root)
# starts on a virtual X display in its skin and, driven from the keyboard alone,
# serves a folder: the downloaded file is the same by sha256. Run from a folder its
# user can write, it offers that folder as the web root.
# Usage: unpacked_test.sh DIST_FOLDER VERSION
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
dist=$1
version=$2

for tool in dpkg-deb Xvfb openbox xlogo xdotool xprop xclip curl sha256sum ss; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
deb=$(ls "$dist"/lumivo_"$version"_*.deb 2>/dev/null | head -n 1)

work=$(mktemp -d /tmp/lumivo-unpacked.XXXXXX)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/desktop.sh"
. "$here/desktop_program.sh"
trap 'stop_desktop; rm -rf "$work"' EXIT
[ -n "$deb" ] || fail "no lumivo_${version}_*.deb in $dist"

dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/lumivo
site=$work/site
mkdir -p "$site"
head -c 300000 /dev/urandom >"$site/data.bin"

start_display openbox || fail "no display"
start_program env XDG_RUNTIME_DIR="$work" "$program"

port=$(free_port 32384 32767) || fail "no free port"
type_text "$port"
to_web_root_box
offered=$(box_text) || fail "the web-root box could not be read"
[ "$offered" = "$work/root/usr/bin" ] || fail "the web-root box offers '$offered', not the program's own folder"
type_text "$site"
web_root_box_to_start
keys space
wait_for 600 listening "$port" || fail "the server does not listen on $port after 启动"

curl -sS --max-time 10 -o "$work/got" "http://127.0.0.1:$port/data.bin" || fail "the download failed"
[ "$(sha256sum <"$work/got")" = "$(sha256sum <"$site/data.bin")" ] || fail "data.bin arrived changed"
# The skin library came in the package: the program found it and said nothing about it.
skinned || fail "the skin library was not taken"
echo "unpacked program: passed"
