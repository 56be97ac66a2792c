#!/usr/bin/env bash
# `cmake --install` of a build into an empty prefix puts what a desktop needs where
# desktops look: the program on the path with its skin library in lib/ARCH/lumivo, the
# icon in every size of the icon theme up to 256 pixels, a valid menu entry naming
# both, its AppStream metadata and its manual page.
# Usage: install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/lumivo-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/lumivo" ] || fail "bin/lumivo is missing or not executable"
# An installed program never writes into the system's folders, so its skin library
# comes with it, where libraries go.
library=$(find "$prefix/lib" -path "*/lumivo/SkinLib.so" 2>/dev/null | head -n 1)
[ -s "$library" ] || fail "the skin library is not installed in lib/ARCH/lumivo"
[ -z "$(ls -A "$prefix/bin" | grep -vx lumivo)" ] || fail "bin/ holds more than the program: $(ls -A "$prefix/bin")"
[ -s "$prefix/share/man/man1/lumivo.1.gz" ] || fail "no manual page"
[ -s "$prefix/share/metainfo/org.example.lumivo.metainfo.xml" ] || fail "no AppStream metadata"

for size in 16 24 32 48 64 72 96 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/lumivo.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is ${width}x${height}, not ${size}x${size}"
done

entry="$prefix/share/applications/lumivo.desktop"
[ -f "$entry" ] || fail "no menu entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the menu entry does not validate"
fi
grep -qx 'Exec=lumivo' "$entry" || fail "the menu entry does not start lumivo"
grep -qx 'Icon=lumivo' "$entry" || fail "the menu entry does not name the icon"
echo "installed layout is complete"
