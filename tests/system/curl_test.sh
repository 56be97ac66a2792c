#!/usr/bin/env bash
# Downloads files of several sizes with curl and checks them byte for byte,
# resumes a cut download, and reads a HEAD.
# Usage: curl_test.sh SERVER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

head -c 0 /dev/urandom >"$root/empty.bin"
head -c 1 /dev/urandom >"$root/one.bin"
head -c 8000 /dev/urandom >"$root/piece.bin"
head -c 8001 /dev/urandom >"$root/piece1.bin"
head -c $((50 * 1024 * 1024)) /dev/urandom >"$root/big.bin"
printf '<!DOCTYPE html><title>t</title>' >"$root/index.html"

start_server "$1"

for f in empty.bin one.bin piece.bin piece1.bin big.bin index.html; do
  curl -sS --fail --max-time 60 -o "$work/got" "$base/$f" || fail "GET $f"
  [ "$(sha "$work/got")" = "$(sha "$root/$f")" ] || fail "$f differs"
  echo "ok GET $f"
done

curl -sS --fail --max-time 10 -o "$work/got" "$base/" || fail "GET /"
cmp -s "$work/got" "$root/index.html" || fail "/ is not index.html"
echo "ok GET / serves index.html"

# A download cut part-way and resumed with -C - must end identical.
head -c 12345679 "$root/big.bin" >"$work/partial"
curl -sS --fail --max-time 60 -C - -o "$work/partial" "$base/big.bin" || fail "resume"
[ "$(sha "$work/partial")" = "$(sha "$root/big.bin")" ] || fail "resumed download differs"
echo "ok resumed download"

# A download really cut by the client, then resumed: it stops reading after 5 MiB,
# however long they take to come.
rm -f "$work/cut"
{ curl -sS --max-time 60 "$base/big.bin" 2>/dev/null || true; } | head -c $((5 * 1024 * 1024)) >"$work/cut"
cut_size=$(stat -c %s "$work/cut" 2>/dev/null || echo 0)
[ "$cut_size" -gt 0 ] && [ "$cut_size" -lt $((50 * 1024 * 1024)) ] || fail "the cut download was not cut ($cut_size)"
curl -sS --fail --max-time 60 -C - -o "$work/cut" "$base/big.bin" || fail "resume after cut"
[ "$(sha "$work/cut")" = "$(sha "$root/big.bin")" ] || fail "download resumed after a cut differs"
echo "ok download cut at $cut_size bytes and resumed"

curl -sS --fail --max-time 10 -I -o "$work/head" "$base/big.bin" || fail "HEAD"
grep -q "^HTTP/1.1 200 OK" "$work/head" || fail "HEAD status"
grep -qi "^Content-Length: $((50 * 1024 * 1024))" "$work/head" || fail "HEAD length"
echo "ok HEAD"

code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 "$base/missing.bin")
[ "$code" = 404 ] || fail "missing file gave $code"
echo "ok 404"
echo "curl test passed"
