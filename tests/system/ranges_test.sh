#!/usr/bin/env bash
# Byte ranges as phones, players and download managers ask for them: curl with
# each range form, an aria2c download in four segments, ffprobe reading an MP4
# whose index sits at the end, and a request whose Range comes in a later piece.
# Usage: ranges_test.sh SERVER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

head -c 100000 /dev/urandom >"$root/file.bin"
head -c $((20 * 1024 * 1024)) /dev/urandom >"$root/big.bin"
make_clip "$root/clip.mp4"
python3 - "$root/clip.mp4" <<'PY' || fail "the clip's index is not at its end"
import sys
data = open(sys.argv[1], 'rb').read()
sys.exit(0 if data.find(b'moov') > data.find(b'mdat') > 0 else 1)
PY

start_server "$1"

# range STATUS CONTENT_RANGE FIRST COUNT CURL_RANGE: the answer to curl -r CURL_RANGE
# has the status, the Content-Range and the COUNT file bytes from FIRST.
range() {
  local status=$1 content_range=$2 first=$3 count=$4 asked=$5
  local got
  got=$(curl -sS --max-time 10 -r "$asked" -D "$work/headers" -o "$work/got" -w '%{http_code}' "$base/file.bin") ||
    fail "curl -r $asked"
  [ "$got" = "$status" ] || fail "-r $asked gave $got, not $status"
  tr -d '\r' <"$work/headers" | grep -qx "Content-Range: bytes $content_range" ||
    fail "-r $asked: no Content-Range: bytes $content_range in $(cat "$work/headers")"
  tr -d '\r' <"$work/headers" | grep -qx "Content-Length: $count" || fail "-r $asked: Content-Length is not $count"
  dd if="$root/file.bin" of="$work/want" iflag=skip_bytes,count_bytes skip="$first" count="$count" status=none
  cmp -s "$work/got" "$work/want" || fail "-r $asked: not the file's bytes $first to $((first + count - 1))"
  echo "ok curl -r $asked: $status with $count bytes"
}
range 206 0-1/100000 0 2 0-1
range 206 1000-1999/100000 1000 1000 1000-1999
range 206 99500-99999/100000 99500 500 -500
range 206 0-99999/100000 0 100000 -200000
range 206 500-99999/100000 500 99500 500-
range 206 99000-99999/100000 99000 1000 99000-200000

code=$(curl -sS --max-time 10 -r 100000- -o /dev/null -w '%{http_code}' "$base/file.bin")
[ "$code" = 416 ] || fail "a range past the end gave $code"
echo "ok a range past the end gets 416"

code=$(curl -sS --max-time 10 -r 0-1,5-6 -o "$work/got" -w '%{http_code}' "$base/file.bin")
[ "$code" = 200 ] && cmp -s "$work/got" "$root/file.bin" || fail "several ranges gave $code, not the whole file"
echo "ok several ranges get the whole file"

curl -sS --max-time 10 -I -r 1000-1999 -o "$work/headers" "$base/file.bin" || fail "HEAD with a range"
grep -q "^HTTP/1.1 206" "$work/headers" && tr -d '\r' <"$work/headers" | grep -qx "Content-Length: 1000" ||
  fail "HEAD with a range: $(cat "$work/headers")"
echo "ok HEAD with a range"

# A download manager: four connections, each fetching its own segments.
rm -rf "$work/aria"
clients_before=$(grep -c . "$work/server.log")
aria2c -q -x4 -s4 -k1M --max-tries=1 --timeout=20 --file-allocation=none --allow-overwrite=true \
  --auto-file-renaming=false --no-conf --dir="$work/aria" -o big.bin "$base/big.bin" </dev/null ||
  fail "aria2c download"
[ "$(sha "$work/aria/big.bin")" = "$(sha "$root/big.bin")" ] || fail "the segmented download differs"
connections=$(( $(grep -c . "$work/server.log") - clients_before ))
[ "$connections" -gt 1 ] || fail "aria2c did not download in segments ($connections connection)"
echo "ok aria2c -x4 -s4 download over $connections connections"

# A player reads the start, then seeks to the index at the end.
duration=$(ffprobe -v error -rw_timeout 10000000 -show_entries format=duration -of csv=p=0 "$base/clip.mp4" </dev/null) ||
  fail "ffprobe could not read the clip"
case $duration in 4.0*|3.9*) ;; *) fail "ffprobe read a duration of $duration, not 4 s" ;; esac
frames=$(ffprobe -v error -rw_timeout 10000000 -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$base/clip.mp4" </dev/null) || fail "ffprobe could not decode the clip"
[ "$frames" = 40 ] || fail "ffprobe decoded $frames frames, not 40"
echo "ok ffprobe reads the clip with its index at the end"

# A resumed download whose Range header comes in a second piece of the request.
python3 - "$port" "$root/file.bin" <<'PY' || fail "a Range in the second piece was not honoured"
import socket, sys, time
port, path = int(sys.argv[1]), sys.argv[2]
want = open(path, 'rb').read()[60000:]
with socket.create_connection(('127.0.0.1', port), timeout=10) as s:
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.sendall(b'GET /file.bin HTTP/1.1\r\n')
    time.sleep(0.05)  # a client that writes its line and its headers apart
    s.sendall(b'Host: 127.0.0.1\r\nRange: bytes=60000-\r\n\r\n')
    answer = b''
    while True:
        piece = s.recv(65536)
        if not piece:
            break
        answer += piece
head, _, body = answer.partition(b'\r\n\r\n')
assert head.startswith(b'HTTP/1.1 206'), head
assert b'\r\nContent-Range: bytes 60000-99999/100000\r\n' in head + b'\r\n', head
assert body == want, len(body)
PY
echo "ok a Range in the second piece of the request"
echo "ranges test passed"
