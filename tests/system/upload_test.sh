#!/usr/bin/env bash
# Uploads with real curl: several files in one form (one over 1 MiB, which curl sends
# only after 100 Continue), PUT with -T on one kept connection, names that exist kept,
# and the client log's lines; with uploads off, PUT is 405 and nothing is written.
# Usage: upload_test.sh SERVER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

mkdir -p "$root/in" "$work/send"
head -c $((3 * 1024 * 1024 + 17)) /dev/urandom >"$work/send/photo 1.jpg"
head -c 1000 /dev/urandom >"$work/send/note.bin"
printf 'old' >"$root/in/note.bin"
printf 'abc' >"$work/send/a.txt"
printf 'defg' >"$work/send/b.txt"

start_server "$1"
code=$(curl -sS -o /dev/null -w '%{http_code}' --max-time 20 -T "$work/send/a.txt" "$base/in/a.txt")
[ "$code" = 405 ] || fail "PUT with uploads off gave $code"
[ ! -e "$root/in/a.txt" ] || fail "PUT with uploads off wrote a file"
echo "ok uploads off: 405, nothing written"
kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""

start_server "$1" --uploads
curl -sS -v --fail --max-time 60 -F "f=@$work/send/photo 1.jpg" -F "f=@$work/send/note.bin" -F "comment=hello" \
  -o "$work/page.html" "$base/in/" 2>"$work/form.log" || { cat "$work/form.log" >&2; fail "form upload"; }
grep -q "HTTP/1.1 100 Continue" "$work/form.log" || fail "the large form was not sent after 100 Continue"
cmp -s "$work/send/photo 1.jpg" "$root/in/photo 1.jpg" || fail "photo 1.jpg differs"
cmp -s "$work/send/note.bin" "$root/in/note (1).bin" || fail "note.bin was not saved as note (1).bin"
[ "$(cat "$root/in/note.bin")" = old ] || fail "the existing note.bin was replaced"
grep -q "note (1).bin" "$work/page.html" || fail "the page does not name note (1).bin"
grep -q 'href="/in/"' "$work/page.html" || fail "the page does not lead back to the folder"
echo "ok form: two files saved, the existing name kept, the page names them"

# Two PUTs on one connection: each body read whole lets the connection go on.
curl -sS -v --fail --max-time 30 -T "$work/send/a.txt" "$base/in/a.txt" -T "$work/send/b.txt" "$base/in/a.txt" \
  -o /dev/null -o /dev/null 2>"$work/put.log" || { cat "$work/put.log" >&2; fail "PUT"; }
grep -qi "^< Location: /in/a.txt" "$work/put.log" || fail "first PUT's Location"
grep -qi "^< Location: /in/a%20%281%29.txt" "$work/put.log" || fail "second PUT's Location"
grep -qi "Re-using existing connection" "$work/put.log" || fail "the second PUT did not reuse the connection"
[ "$(cat "$root/in/a.txt")" = abc ] && [ "$(cat "$root/in/a (1).txt")" = defg ] || fail "PUT contents"
echo "ok PUT twice on one connection: a.txt, a (1).txt"

code=$(curl -sS -o /dev/null -w '%{http_code}' --max-time 20 -T "$work/send/a.txt" "$base/nowhere/a.txt")
[ "$code" = 404 ] || fail "PUT into a missing folder gave $code"
echo "ok PUT into a missing folder: 404"

# Nothing but the saved files: no part file is left in the folder.
[ "$(ls -A "$root/in" | sort | tr '\n' '|')" = "a (1).txt|a.txt|note (1).bin|note.bin|photo 1.jpg|" ] ||
  fail "the folder holds $(ls -A "$root/in")"
# The client log: a line per file, with the client's address, the name as saved and the size.
iconv -f GBK -t UTF-8 "$work/server.log" >"$work/log.txt"
grep -q "127.0.0.1 photo 1.jpg $((3 * 1024 * 1024 + 17)) " "$work/log.txt" || fail "no log line for photo 1.jpg"
grep -q "127.0.0.1 a (1).txt 4 " "$work/log.txt" || fail "no log line for a (1).txt"
echo "ok client log lines"
