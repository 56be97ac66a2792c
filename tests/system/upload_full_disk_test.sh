#!/usr/bin/env bash
# Uploads into a small disk of their own (a tmpfs in a private mount namespace): one
# announced too large is refused with 507 before a byte is written, one that fills the
# disk on the way ends with 507 and gives the space back, and no part file is left.
# Usage: upload_full_disk_test.sh SERVER_BINARY
set -euo pipefail
if [ "${LUMIVO_PRIVATE_MOUNTS:-}" != 1 ]; then
  for way in "unshare --mount" "unshare --user --map-root-user --mount"; do
    if $way true 2>/dev/null; then LUMIVO_PRIVATE_MOUNTS=1 exec $way bash "$0" "$@"; fi
  done
  echo "no private mount namespace can be made here, as root or as a mapped user" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

disk_mib=8
root="$work/disk"
mkdir -p "$root"
mount -t tmpfs -o size=${disk_mib}m tmpfs "$root" || {
  echo "no tmpfs can be mounted here" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
# The server lets go of the disk first, so that it can be unmounted before the folder goes.
trap 'if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; server_pid=""; fi
      umount "$root" 2>/dev/null || true; cleanup' EXIT
mkdir "$root/in"
free_blocks() { stat -f -c %a "$root"; }
head -c $((16 * 1024 * 1024)) /dev/urandom >"$work/large.bin"
head -c $((6 * 1024 * 1024)) /dev/urandom >"$work/six.bin"
head -c $((3 * 1024 * 1024)) /dev/urandom >"$work/three.bin"

start_server "$1" --uploads
empty=$(free_blocks)

code=$(curl -sS -o /dev/null -w '%{http_code}' --max-time 30 -T "$work/large.bin" "$base/in/large.bin" || true)
[ "$code" = 507 ] || fail "PUT larger than the disk gave $code"
[ -z "$(ls -A "$root/in")" ] && [ "$(free_blocks)" = "$empty" ] || fail "the refused PUT wrote something"
echo "ok PUT announced larger than the disk: 507 before a byte"

# From standard input curl sends chunked: the length is known only at the end.
code=$(curl -sS -o /dev/null -w '%{http_code}' --max-time 30 -T - "$base/in/stream.bin" <"$work/large.bin" || true)
[ "$code" = 507 ] || fail "chunked PUT that fills the disk gave $code"
[ -z "$(ls -A "$root/in")" ] || fail "the filled-up PUT left $(ls -A "$root/in")"
[ "$(free_blocks)" = "$empty" ] || fail "the filled-up PUT did not give its space back"
echo "ok chunked PUT that fills the disk: 507, part removed, space back"

curl -sS --fail -o /dev/null --max-time 30 -T "$work/six.bin" "$base/in/six.bin" || fail "PUT that fits"
cmp -s "$work/six.bin" "$root/in/six.bin" || fail "six.bin differs"
code=$(curl -sS -o "$work/page.html" -w '%{http_code}' --max-time 30 -F "f=@$work/three.bin" "$base/in/" || true)
[ "$code" = 507 ] || fail "form larger than the space left gave $code"
code=$(curl -sS -o "$work/page.html" -w '%{http_code}' --max-time 30 -H 'Transfer-Encoding: chunked' \
  -F "f=@$work/three.bin" "$base/in/" || true)
[ "$code" = 507 ] || fail "chunked form that fills the disk gave $code"
[ "$(ls -A "$root/in")" = six.bin ] || fail "the full disk holds $(ls -A "$root/in")"
echo "ok forms on a full disk: 507, nothing but the file that fitted"
