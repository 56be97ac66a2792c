#!/usr/bin/env bash
# An answer for every client: other methods from curl and from a page's fetch()
# get 405, a proxy's absolute target and a request typed with bare line ends are
# served, a full server says 503 with Retry-After, files and folders the serving
# user may not read get 403, and Chromium shows markdown and Python source.
# Usage: answers_test.sh SERVER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

printf '<!DOCTYPE html><title>i</title><p>home</p>' >"$root/index.htm"
printf '# Notes\n\nmarker-of-the-markdown\n' >"$root/notes.md"
printf 'print("marker-of-the-python")\n' >"$root/tool.py"
printf 'secret' >"$root/secret.txt"
mkdir -p "$root/locked" "$root/closed"
printf 'inside' >"$root/locked/inside.txt"
printf 'listed' >"$root/closed/page.txt"
cat >"$root/browser.htm" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>browser</title></head><body>
<iframe id="notes.md" src="notes.md"></iframe><iframe id="tool.py" src="tool.py"></iframe>
<pre id="result"></pre>
<script>
window.addEventListener('load', async () => {
  const r = {};
  for (const method of ['POST', 'PUT', 'DELETE', 'PATCH', 'OPTIONS']) {
    try {
      const answer = await fetch('index.htm', { method, body: method === 'POST' ? 'a=1' : undefined });
      r[method] = answer.status + ' ' + answer.headers.get('Allow');
    } catch (e) {
      r[method] = String(e);
    }
  }
  // A file the browser shows is a document in its frame; one it would download leaves it empty.
  for (const frame of document.querySelectorAll('iframe')) {
    const body = frame.contentDocument && frame.contentDocument.body;
    r[frame.id] = body && body.textContent.includes('marker-of-') ? 'shown' : 'not shown';
  }
  document.getElementById('result').textContent = 'RESULT ' + JSON.stringify(r);
});
</script>
</body></html>
HTML

# The serving user must not be able to read these; root reads anything, so a root
# test serves as nobody.
server_runner=()
if [ "$(id -u)" = 0 ]; then
  server_runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 755 "$work"
  chmod -R a+rX "$root"
fi
chmod 000 "$root/secret.txt"
chmod 000 "$root/locked"
chmod 311 "$root/closed"  # may be passed through, not listed
start_server "$1"

# status_of CURL_ARGS...: the status curl gets.
status_of() { curl -sS --max-time 10 -o "$work/body" -D "$work/headers" -w '%{http_code}' "$@"; }
has_header() { tr -d '\r' <"$work/headers" | grep -qx "$1"; }
body_is() { [ "$(iconv -f GBK -t UTF-8 <"$work/body")" = "$1" ]; }

for args in "-d a=1" "-X PUT" "-X DELETE" "-X PATCH" "-X OPTIONS"; do
  # shellcheck disable=SC2086
  code=$(status_of $args "$base/index.htm") || fail "curl $args"
  [ "$code" = 405 ] && has_header "Allow: GET, HEAD" && body_is "不支持此请求方法" ||
    fail "curl $args: $code $(cat "$work/headers")"
  echo "ok curl $args gets 405"
done

chromium_dom "$work/profile" en-US "$base/browser.htm" >"$work/dom.html"
read_result "$work/dom.html"
for method in POST PUT DELETE PATCH OPTIONS; do
  expect "\"$method\":\"405 GET, HEAD\"" "fetch() with $method"
done
echo "ok fetch() with other methods gets 405"
expect '"notes.md":"shown"' "Chromium does not show markdown"
expect '"tool.py":"shown"' "Chromium does not show Python source"
echo "ok Chromium shows markdown and Python source"

python3 - "$port" <<'PY' || fail "bytes that are no request were answered"
import socket, sys
with socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=15) as s:
    s.sendall(b'\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03' + bytes(32))
    assert s.recv(100) == b''
PY
echo "ok bytes that are no request are closed unanswered"

# A client that sends its requests through a proxy writes absolute targets.
code=$(status_of --proxy "$base" "http://lumivo.invalid/index.htm") || fail "through a proxy"
[ "$code" = 200 ] && cmp -s "$work/body" "$root/index.htm" || fail "an absolute target got $code"
code=$(status_of --request-target "http://127.0.0.1:$port/notes.md?x=1" "$base/") || fail "an absolute target"
[ "$code" = 200 ] && cmp -s "$work/body" "$root/notes.md" || fail "an absolute target with a query got $code"
echo "ok absolute targets are served by their path"

python3 - "$port" "$root/index.htm" <<'PY' || fail "a request with bare line ends"
import socket, sys, time
start = time.monotonic()
with socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=15) as s:
    s.sendall(b'GET /index.htm HTTP/1.0\nHost: 127.0.0.1\n\n')  # as typed; the client's end stays open
    answer = b''
    while piece := s.recv(65536):
        answer += piece
head, _, body = answer.partition(b'\r\n\r\n')
assert head.startswith(b'HTTP/1.1 200 OK'), head
assert body == open(sys.argv[2], 'rb').read()
assert time.monotonic() - start < 9, 'waited out the time limit'
PY
echo "ok a request typed with bare line ends is answered at once"

for target in secret.txt locked/ locked/inside.txt closed/; do
  code=$(status_of "$base/$target") || fail "GET $target"
  [ "$code" = 403 ] && body_is "禁止访问" || fail "$target the server may not read got $code"
done
code=$(status_of "$base/closed/page.txt") || fail "GET closed/page.txt"
[ "$code" = 200 ] || fail "a readable file in a folder that cannot be listed got $code"
code=$(status_of "$base/missing.txt") || fail "GET missing.txt"
[ "$code" = 404 ] || fail "a missing file got $code"
echo "ok what the server may not read gets 403"

# Every slot held: 499 clients that send nothing keep their workers waiting for
# their requests (10 s); the next client hears that the server is busy.
python3 - "$port" "$work/server.log" <<'PY' || fail "a full server"
import socket, sys, time
port, log = int(sys.argv[1]), sys.argv[2]
def clients_logged():
    return open(log, 'rb').read().count(b'127.0.0.1:')
before = clients_logged()
holders = [socket.create_connection(('127.0.0.1', port), timeout=15) for _ in range(499)]
deadline = time.monotonic() + 8
while clients_logged() < before + 499:
    assert time.monotonic() < deadline, 'the holders were not all taken'
    time.sleep(0.01)
# The last holder may still be on its way into service: ask until the answer says
# busy, while the holders hold (they are let go after 10 s).
for attempt in range(20):
    with socket.create_connection(('127.0.0.1', port), timeout=15) as s:
        s.sendall(b'GET /index.htm HTTP/1.1\r\nHost: h\r\n\r\n')
        answer = b''
        while piece := s.recv(65536):
            answer += piece
    if not answer.startswith(b'HTTP/1.1 200 '):
        break
head, _, body = answer.partition(b'\r\n\r\n')
assert head.startswith(b'HTTP/1.1 503 Service Unavailable\r\n'), head
assert b'\r\nRetry-After: 1\r\n' in head + b'\r\n', head
assert body.decode('gbk') == '连接已经达到上限，请稍后重试', body
for h in holders:
    h.close()
PY
echo "ok a full server answers 503 with Retry-After: 1"
echo "answers test passed"
