#!/usr/bin/env bash
# What the listing offers a phone beyond the page, with real clients: a folder's
# archive (?zip) unpacked by Python's zipfile, unzip and 7-Zip, including ZIP64 for a
# 5 GiB sparse file, left out what the listing leaves out, never past a link out of
# the shared folder, cut when a file changes under it; a file's save link
# (?download) with a Chinese name, ranges and HEAD; the sort order; and every query
# ignored while listing is off.
# Usage: gallery_test.sh SERVER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
check="$here/../support/zip_check.py"
for tool in curl python3 unzip 7z; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages curl, python3, unzip, p7zip-full)"
done

album="相册 2024"
site="$root/$album"
mkdir -p "$site/sub/深" "$site/.hidden folder" "$work/outside"
head -c 200000 /dev/urandom >"$site/IMG_2.jpg"
head -c 70000 /dev/urandom >"$site/视频.mp4"
printf 'b\n' >"$site/sub/b.txt"
printf 'deep\n' >"$site/sub/深/c.txt"
: >"$site/empty.txt"
printf 'never\n' >"$site/.hidden.txt"
printf 'never\n' >"$site/.hidden folder/x.txt"
printf 'never\n' >"$site/.upload.part"
printf 'secret\n' >"$work/outside/secret.txt"
ln -s "$work/outside" "$site/out-folder"
ln -s "$work/outside/secret.txt" "$site/out-file.txt"
ln -s ../IMG_2.jpg "$site/sub/inside-link.jpg"  # stays inside: archived as a file
ln -s .. "$site/sub/loop"                        # back to a folder being walked

start_server "$1" --list-folders
zip_url="$base/%E7%9B%B8%E5%86%8C%202024/?zip"

# The archive, as curl saves it: chunked, named after the folder in UTF-8.
curl -sS --fail --max-time 60 -D "$work/zip.head" -o "$work/album.zip" "$zip_url" || fail "curl could not fetch the archive"
grep -qi '^Transfer-Encoding: chunked' "$work/zip.head" || fail "the archive is not chunked: $(cat "$work/zip.head")"
grep -qi '^Content-Type: application/zip' "$work/zip.head" || fail "the archive's type"
grep -qF "filename*=UTF-8''%E7%9B%B8%E5%86%8C%202024.zip" "$work/zip.head" || fail "the archive's name: $(cat "$work/zip.head")"
grep -qi '^Content-Length' "$work/zip.head" && fail "an archive announces a length"
python3 "$check" compare "$work/album.zip" "$root" "$album" || fail "the archive's entries"
unzip -tq "$work/album.zip" >"$work/unzip.log" 2>&1 || { cat "$work/unzip.log"; fail "unzip -t"; }
7z t "$work/album.zip" >"$work/7z.log" 2>&1 || { cat "$work/7z.log"; fail "7z t"; }
for never in secret hidden upload.part loop/; do
  unzip -l "$work/album.zip" | grep -q "$never" && fail "$never is in the archive"
done

# Chunks end the archive: the kept connection carries the next request.
connects=$(curl -sS --fail --max-time 60 -o "$work/again.zip" "$zip_url" -o "$work/after.jpg" \
  "$base/%E7%9B%B8%E5%86%8C%202024/IMG_2.jpg" -w '%{num_connects} ' ) || fail "an archive and a file on one connection"
[ "$connects" = "1 0 " ] || fail "connections opened for an archive and a file: $connects"
cmp -s "$work/after.jpg" "$site/IMG_2.jpg" && cmp -s "$work/again.zip" "$work/album.zip" || fail "the bytes after an archive"

# HTTP/1.0 reads no chunks: the body ends with the connection, the same archive.
curl -sS --fail --http1.0 --max-time 60 -D "$work/zip10.head" -o "$work/album10.zip" "$zip_url" || fail "HTTP/1.0 archive"
grep -qi '^Transfer-Encoding' "$work/zip10.head" && fail "chunks for an HTTP/1.0 client"
python3 "$check" compare "$work/album10.zip" "$root" "$album" || fail "the HTTP/1.0 archive's entries"
# HEAD: the header alone. The root's archive is named after the shared folder.
curl -sS --fail -I --max-time 20 "$zip_url" | grep -qi '^Content-Disposition: attachment' || fail "HEAD of the archive"
curl -sS --fail -I --max-time 20 "$base/?zip" | grep -qF 'filename="root.zip"' || fail "the root's archive name"

# A file that changes while it is archived cuts the archive: never a wrong one.
head -c 67108864 /dev/zero >"$site/sub/0-large.bin"
for action in remove shrink; do
  target=$site/sub/b.txt
  [ "$action" = shrink ] && target=$site/sub/0-large.bin
  python3 "$check" cut 127.0.0.1 "$port" "/%E7%9B%B8%E5%86%8C%202024/sub/?zip" "0-large.bin" "$action" "$target" ||
    fail "the archive was not cut when a file was ${action}d"
  head -c 67108864 /dev/zero >"$site/sub/0-large.bin"
  printf 'b\n' >"$site/sub/b.txt"
done
rm "$site/sub/0-large.bin"

# Save links: the file's own answer, as an attachment under its UTF-8 name.
expected_disposition="Content-Disposition: attachment; filename=\"__.mp4\"; filename*=UTF-8''%E8%A7%86%E9%A2%91.mp4"
curl -sS --fail --max-time 20 -D "$work/dl.head" -o "$work/dl.bin" "$base/%E7%9B%B8%E5%86%8C%202024/%E8%A7%86%E9%A2%91.mp4?download"
grep -qF "$expected_disposition" "$work/dl.head" || fail "the save link's header: $(cat "$work/dl.head")"
cmp -s "$work/dl.bin" "$site/视频.mp4" || fail "the saved file's bytes"
curl -sS --fail --max-time 20 -r 100-199 -D "$work/range.head" -o "$work/range.bin" \
  "$base/%E7%9B%B8%E5%86%8C%202024/%E8%A7%86%E9%A2%91.mp4?download"
grep -q '^HTTP/1.1 206' "$work/range.head" && grep -qF "$expected_disposition" "$work/range.head" || fail "a range of a save"
cmp -s "$work/range.bin" <(tail -c +101 "$site/视频.mp4" | head -c 100) || fail "the range's bytes"
curl -sS --fail -I --max-time 20 "$base/%E7%9B%B8%E5%86%8C%202024/IMG_2.jpg?download" |
  grep -qF "filename=\"IMG_2.jpg\"; filename*=UTF-8''IMG_2.jpg" || fail "HEAD of a save"

# Sort: the order of the entries as the page lists them.
touch -d '2020-01-01' "$site/IMG_2.jpg"
touch -d '2022-01-01' "$site/视频.mp4"
touch -d '2021-01-01' "$site/empty.txt"
touch -d '2023-01-01' "$work/outside/secret.txt"
touch -d '2019-01-01' "$site/sub"
touch -d '2018-01-01' "$work/outside"
order() { curl -sS --fail --max-time 20 "$base/%E7%9B%B8%E5%86%8C%202024/$1" | grep -o '<li><a [^>]*href="[^"?]*' |
  sed 's/.*href="//' | tr '\n' ' '; }
# Links count as what they lead to, as the listing shows them.
[ "$(order '?sort=date')" = "../ sub/ out-folder/ out-file.txt %E8%A7%86%E9%A2%91.mp4 empty.txt IMG_2.jpg " ] ||
  fail "newest first: $(order '?sort=date')"
[ "$(order '?sort=date&order=asc')" = "../ out-folder/ sub/ IMG_2.jpg empty.txt %E8%A7%86%E9%A2%91.mp4 out-file.txt " ] ||
  fail "oldest first: $(order '?sort=date&order=asc')"
[ "$(order '?sort=size&order=desc')" = "../ out-folder/ sub/ IMG_2.jpg %E8%A7%86%E9%A2%91.mp4 out-file.txt empty.txt " ] ||
  fail "largest first: $(order '?sort=size&order=desc')"

# The ZIP64 archive of a folder holding a 5 GiB sparse file, written sparse as it comes.
if [ "${LUMIVO_SMALL_ARCHIVES_ONLY:-0}" = 1 ]; then
  echo "the 5 GiB archive is left to the unsanitized build"
else
  big="$root/big"
  mkdir -p "$big"
  truncate -s 5G "$big/zeros.bin"
  printf 'after\n' >"$big/zz-after.txt"  # after the big one: its header lies past 4 GiB
  curl -sS --fail --max-time 300 "$base/big/?zip" | python3 "$check" sparse "$work/big.zip" || fail "the 5 GiB archive"
  python3 "$check" compare "$work/big.zip" "$root" big zeros.bin || fail "the 5 GiB archive's entries"
  7z l "$work/big.zip" >"$work/7z-big.log" 2>&1 && grep -q '5368709120 .*big/zeros.bin' "$work/7z-big.log" ||
    { cat "$work/7z-big.log"; fail "7-Zip's list of the 5 GiB archive"; }
  unzip -p "$work/big.zip" big/zz-after.txt | grep -qx after || fail "unzip reads the entry past 4 GiB"
  rm -f "$work/big.zip"
fi

# Listing off: the queries are ignored, every answer as it was without them.
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
start_server "$1"
for target in "%E7%9B%B8%E5%86%8C%202024/" "%E7%9B%B8%E5%86%8C%202024/?zip"; do
  curl -sS -o /dev/null -w '%{http_code}' --max-time 20 "$base/$target" | grep -qx 404 || fail "$target answered with listing off"
done
plain=$(curl -sS --fail -D - -o /dev/null --max-time 20 "$base/%E7%9B%B8%E5%86%8C%202024/IMG_2.jpg" | grep -v '^Date:')
asked=$(curl -sS --fail -D - -o /dev/null --max-time 20 "$base/%E7%9B%B8%E5%86%8C%202024/IMG_2.jpg?download" | grep -v '^Date:')
[ "$plain" = "$asked" ] || fail "?download changed the answer with listing off"
echo "gallery test passed"
