#!/usr/bin/env bash
# What the release command leaves in dist/: the Debian package passes lintian
# --pedantic without an error, warning or pedantic tag and holds exactly the
# program, its skin library (under /usr/lib, not among the commands), icons up to
# 256 pixels, menu entry with keywords in English and Chinese, AppStream metadata
# that validates, manual page, copyright and changelog with the right modes; its
# program is built with the distribution's hardening; it depends on what the
# program links and on a Chinese font, recommends Qt's Wayland plugin, and gives
# the program port 80 in its post-install step; the Windows program is stripped
# and names the project's version; SHA256SUMS matches both.
# Usage: package_test.sh DIST_FOLDER VERSION
set -euo pipefail
dist=$1
version=$2

fail() { echo "FAILED: $*" >&2; exit 1; }

for tool in dpkg-deb dpkg-architecture objdump lintian file python3 sha256sum hardening-check appstreamcli desktop-file-validate man; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
deb=$(ls "$dist"/lumivo_"$version"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no lumivo_${version}_*.deb in $dist"
work=$(mktemp -d /tmp/lumivo-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
[ "$(wc -l <"$dist/SHA256SUMS")" -eq 2 ] || fail "SHA256SUMS should name the package and the exe"

# As a Debian developer inspects it: an error, a warning or a pedantic tag fails.
# (The one informational tag left, the compiler's version note in each binary, is
# one dh_strip takes away and CPack's strip leaves.)
lintian --pedantic --fail-on error,warning,pedantic --tag-display-limit 0 "$deb" \
  >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt" >&2; fail "lintian reports tags"; }

# Every file with its mode and owner; folders are left out.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort >"$work/files"
{
  echo "-rwxr-xr-x root/root ./usr/bin/lumivo"
  echo "-rw-r--r-- root/root ./usr/lib/$multiarch/lumivo/SkinLib.so"
  echo "-rw-r--r-- root/root ./usr/share/applications/lumivo.desktop"
  echo "-rw-r--r-- root/root ./usr/share/doc/lumivo/changelog.gz"
  echo "-rw-r--r-- root/root ./usr/share/doc/lumivo/copyright"
  echo "-rw-r--r-- root/root ./usr/share/man/man1/lumivo.1.gz"
  echo "-rw-r--r-- root/root ./usr/share/metainfo/org.example.lumivo.metainfo.xml"
  for size in 16 24 32 48 64 72 96 128 256; do
    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/lumivo.png"
  done
} | sort >"$work/expected"
diff -u "$work/expected" "$work/files" >&2 || fail "the package's files differ from the expected ones"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lumivo ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
depends=$(field Depends)
for needed in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libicu72 fonts-wqy-microhei libcap2-bin \
  libjpeg62-turbo libpng16-16 libwebp7 libheif1 libgif7; do
  grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
grep -qw qt6-wayland <<<"$(field Recommends)" || fail "Recommends lacks qt6-wayland: $(field Recommends)"

dpkg-deb -e "$deb" "$work/control"
postinst=$work/control/postinst
[ "$(stat -c %a "$postinst")" = 755 ] || fail "postinst is not executable"
sh -n "$postinst" || fail "postinst is not a valid shell script"
grep -q 'setcap cap_net_bind_service=+ep "\$program"' "$postinst" || fail "postinst does not give port 80"
grep -q '/usr/bin/lumivo' "$postinst" || fail "postinst does not name the program"

dpkg-deb -x "$deb" "$work/root"
# Every protection Debian's hardened packages have; the check fails on any one missing.
# Control-flow protection is told by a note that Debian 12's linker leaves out
# whenever its own start-up files lack it, as they do (bash has none either), so the
# marks -fcf-protection puts at the start of each function are counted instead:
# without it only the C runtime's few are there (two in bash). The skin library's
# only copies are of sizes the compiler proves safe, which fortifying leaves as they
# are, so no fortified function can show there.
for binary in "$work/root/usr/bin/lumivo" "$work/root/usr/lib/$multiarch/lumivo/SkinLib.so"; do
  file -b "$binary" | grep -q ', stripped' || fail "$binary is not stripped: $(file -b "$binary")"
  exempt=--nocfprotection
  [ "${binary##*/}" = SkinLib.so ] && exempt="$exempt --nofortify"
  hardening-check $exempt "$binary" >"$work/hardening.txt" 2>&1 ||
    { cat "$work/hardening.txt" >&2; fail "$binary is not built with the distribution's hardening"; }
  marks=$(objdump -d "$binary" | grep -c 'endbr64') || true
  [ "$marks" -gt 50 ] || fail "$binary is built without control-flow protection ($marks function marks)"
done

# The skin library is not where lintian and the shell look for commands.
[ -z "$(find "$work/root/usr/bin" -name '*.so')" ] || fail "a library lies among the commands in /usr/bin"

# The menu entry, the icons and the AppStream metadata, as a software centre reads them.
entry=$work/root/usr/share/applications/lumivo.desktop
desktop-file-validate "$entry" || fail "the menu entry does not validate"
for key in 'Keywords' 'Keywords\[zh_CN\]'; do
  grep -Eq "^$key=.+;" "$entry" || fail "the menu entry lacks $key"
done
grep -q '^Keywords\[zh_CN\]=.*网站' "$entry" || fail "the Chinese keywords are not Chinese"
appstreamcli validate-tree --no-net --pedantic --explain "$work/root" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt" >&2; fail "the AppStream metadata does not validate"; }
metainfo=$work/root/usr/share/metainfo/org.example.lumivo.metainfo.xml
python3 - "$metainfo" "$version" <<'PY' || fail "the AppStream metadata lacks a text in English or Chinese"
import sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
lang = "{http://www.w3.org/XML/1998/namespace}lang"
for part in ("summary", "description/p"):
    found = {element.get(lang, "en") for element in root.findall(part)}
    if not {"en", "zh-CN"} <= found:
        sys.exit(f"{part} in {sorted(found)}")
if root.find("launchable").text != "lumivo.desktop":
    sys.exit("the launchable is not the menu entry")
if root.find("releases/release").get("version") != sys.argv[2]:
    sys.exit("the newest release is not this version")
PY
png=$work/root/usr/share/icons/hicolor/256x256/apps/lumivo.png
file -b "$png" | grep -q 'PNG image data, 256 x 256, 8-bit/color RGBA' || fail "the 256 px icon: $(file -b "$png")"

# The manual page formats without a warning and names the program.
manual=$work/root/usr/share/man/man1/lumivo.1.gz
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$manual" >"$work/manual.tty" 2>"$work/manual-warnings.txt" ||
  fail "the manual page does not format"
sed 's/.\x08//g' "$work/manual.tty" >"$work/manual.txt"  # without the terminal's overstruck bold
[ ! -s "$work/manual-warnings.txt" ] || { cat "$work/manual-warnings.txt" >&2; fail "the manual page has warnings"; }
grep -q '^NAME' "$work/manual.txt" && grep -q 'lumivo - ' "$work/manual.txt" ||
  fail "the manual page has no NAME line for lumivo"
grep -q "/usr/lib/$multiarch/lumivo/SkinLib.so" "$work/manual.txt" || fail "the manual page does not name the skin library"

exe=$dist/lumivo.exe
file -b "$exe" | grep -q 'PE32+ executable (GUI) x86-64' || fail "lumivo.exe: $(file -b "$exe")"
# Debugging symbols would make it several megabytes.
[ "$(stat -c %s "$exe")" -lt 1500000 ] || fail "lumivo.exe is $(stat -c %s "$exe") bytes: not stripped?"
python3 - "$exe" "$version.0" <<'PY' || fail "lumivo.exe's version information does not say $version.0"
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if sys.argv[2].encode("utf-16-le") in data else 1)
PY
echo "package and exe: passed"
