#!/usr/bin/env bash
# Validators as browsers, mirrors and resuming clients use them: headless Chromium
# going through the pages of a small site takes their shared subresources from its
# cache (fresh by the files' age, or revalidated with 304), a second wget --mirror
# downloads nothing, and a resume asked with If-Range after the file changed gets
# the new file whole instead of a splice.
# Usage: validators_test.sh SERVER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bash "$here/make_site.sh" "$root"
head -c 100000 /dev/urandom >"$root/file.bin"
start_server "$1"

# visit PROFILE PAGE: sets $result to how PAGE's subresources came in Chromium.
visit() {
  chromium_dom "$1" en-US "$base/$2" >"$work/dom.html"
  read_result "$work/dom.html"
}

# A site made a while ago: its files are fresh for a while by their age alone.
visit "$work/profile-old" page1.htm
expect '"downloaded":17,' "the first page came from a cache"
for page in page2.htm page3.htm; do
  visit "$work/profile-old" $page
  expect '"total":17' "$page did not load its 17 subresources"
  expect '"cached":16,' "$page did not take the 16 shared subresources from the cache"
  echo "ok $page takes its shared subresources from the cache"
done

# A site changed just now: each shared file is asked for again and answered 304.
find "$root" -type f -exec touch {} +
visit "$work/profile-new" page1.htm
visit "$work/profile-new" page2.htm
expect '"downloaded":1,' "page2.htm downloaded shared subresources again"
expect '"revalidated":1[0-9],' "page2.htm did not revalidate"
echo "ok page2.htm revalidates the shared subresources"

# A mirror made again downloads nothing that did not change.
mirror() {
  (cd "$work" && wget --mirror --no-verbose --tries=1 --timeout=20 -P mirror "$base/index.htm" 2>&1) >"$work/wget.log" ||
    { cat "$work/wget.log" >&2; fail "wget --mirror"; }
  downloaded=$(grep -c ' -> "' "$work/wget.log" || true)
}
mirror
[ "$downloaded" -ge 20 ] || fail "the first mirror took only $downloaded files"
echo "ok the first mirror downloads $downloaded files"
mirror
[ "$downloaded" = 0 ] || fail "the second mirror downloaded $downloaded files again: $(cat "$work/wget.log")"
grep -q 'time-stamps turned off' "$work/wget.log" && fail "wget found no Last-Modified"
echo "ok the second mirror downloads nothing"

# A download cut at 40000 bytes; then the file changes (same size, a later time).
curl -sS --max-time 10 -r 0-39999 -D "$work/headers" -o "$work/part" "$base/file.bin" || fail "the first part"
etag=$(tr -d '\r' <"$work/headers" | sed -n 's/^ETag: //p')
[ -n "$etag" ] || fail "no ETag in $(cat "$work/headers")"
head -c 100000 /dev/urandom >"$root/file.bin"
touch -d '+1 minute' "$root/file.bin"
code=$(curl -sS --max-time 10 -r 40000- -H "If-Range: $etag" -o "$work/rest" -w '%{http_code}' "$base/file.bin") ||
  fail "the resume"
[ "$code" = 200 ] || fail "a resume of the changed file got $code"
cmp -s "$work/rest" "$root/file.bin" || fail "a resume of the changed file did not get the new file whole"
echo "ok a resume of a changed file gets the new file whole"
curl -sS --max-time 10 -r 40000- -D "$work/headers" -o /dev/null "$base/file.bin" || fail "the new ETag"
etag=$(tr -d '\r' <"$work/headers" | sed -n 's/^ETag: //p')
code=$(curl -sS --max-time 10 -r 40000- -H "If-Range: $etag" -o "$work/rest" -w '%{http_code}' "$base/file.bin") ||
  fail "the resume of the same version"
tail -c +40001 "$root/file.bin" >"$work/want"
[ "$code" = 206 ] && cmp -s "$work/rest" "$work/want" || fail "a resume of the same version got $code"
echo "ok a resume of the same version gets its range"
echo "validators test passed"
