#!/usr/bin/env bash
# What the release command leaves in dist/: the Debian package passes lintian with
# no error and holds exactly the program, its skin library, icons, menu entry,
# copyright and changelog with the right modes, depends on what the program links
# and on a Chinese font, and gives the program port 80 in its post-install step;
# the Windows program is stripped and names the project's version; SHA256SUMS
# matches both.
# Usage: package_test.sh DIST_FOLDER VERSION
set -euo pipefail
dist=$1
version=$2

fail() { echo "FAILED: $*" >&2; exit 1; }

for tool in dpkg-deb dpkg-architecture lintian file python3 sha256sum; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
deb=$(ls "$dist"/lumivo_"$version"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no lumivo_${version}_*.deb in $dist"
work=$(mktemp -d /tmp/lumivo-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
[ "$(wc -l <"$dist/SHA256SUMS")" -eq 2 ] || fail "SHA256SUMS should name the package and the exe"

lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }

# Every file with its mode and owner; folders are left out.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort >"$work/files"
{
  echo "-rwxr-xr-x root/root ./usr/bin/lumivo"
  echo "-rw-r--r-- root/root ./usr/lib/$multiarch/lumivo/SkinLib.so"
  echo "-rw-r--r-- root/root ./usr/share/applications/lumivo.desktop"
  echo "-rw-r--r-- root/root ./usr/share/doc/lumivo/changelog.gz"
  echo "-rw-r--r-- root/root ./usr/share/doc/lumivo/copyright"
  for size in 16 24 32 48 64 72 96 128; do
    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/lumivo.png"
  done
} | sort >"$work/expected"
diff -u "$work/expected" "$work/files" >&2 || fail "the package's files differ from the expected ones"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lumivo ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
depends=$(field Depends)
for needed in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 fonts-wqy-microhei libcap2-bin; do
  grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

dpkg-deb -e "$deb" "$work/control"
postinst=$work/control/postinst
[ "$(stat -c %a "$postinst")" = 755 ] || fail "postinst is not executable"
sh -n "$postinst" || fail "postinst is not a valid shell script"
grep -q 'setcap cap_net_bind_service=+ep "\$program"' "$postinst" || fail "postinst does not give port 80"
grep -q '/usr/bin/lumivo' "$postinst" || fail "postinst does not name the program"

dpkg-deb -x "$deb" "$work/root"
for binary in "$work/root/usr/bin/lumivo" "$work/root/usr/lib/$multiarch/lumivo/SkinLib.so"; do
  file -b "$binary" | grep -q ', stripped' || fail "$binary is not stripped: $(file -b "$binary")"
done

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
