#!/usr/bin/env bash
# The server under a descriptor limit of 64, hit by 150 downloads at once: each
# one is whole and identical, refused with an answer, or visibly cut, never
# wrong or left hanging; afterwards it serves normally with its descriptors and
# threads back where they were.
# Usage: descriptor_limit_test.sh SERVER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

head -c $((1024 * 1024)) /dev/urandom >"$root/big.bin"
printf 'small' >"$root/small.txt"
printf '#!/bin/sh\nexec prlimit --nofile=64:64 "%s" "$@"\n' "$1" >"$work/limited"
chmod +x "$work/limited"
start_server "$work/limited"

count() { ls "/proc/$server_pid/$1" | wc -l; }
curl -sS --fail --max-time 10 -o /dev/null "$base/small.txt" || fail "first GET"
fds_before=$(count fd)
threads_before=$(count task)

python3 - "$port" "$root/big.bin" "$server_pid" <<'PY' || fail "downloads under the descriptor limit"
import socket, sys, threading, collections
port, path, server = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
content = open(path, "rb").read()
outcomes = collections.Counter()
lock = threading.Lock()

def judge(data):
    if not data:
        return "no answer"
    head, sep, body = data.partition(b"\r\n\r\n")
    if not sep:
        return "WRONG"
    status = head.split(b"\r\n")[0]
    if status.startswith(b"HTTP/1.1 500 ") or status.startswith(b"HTTP/1.1 503 "):
        return status[9:12].decode()
    if not status.startswith(b"HTTP/1.1 200 "):
        return "WRONG"
    if b"\r\nContent-Length: %d\r\n" % len(content) not in head + b"\r\n":
        return "WRONG"
    if content[:len(body)] != body:
        return "WRONG"
    return "complete" if len(body) == len(content) else "cut"

go = threading.Event()

def download():
    try:
        # Small buffers and no reading at first: the server holds its descriptors.
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
        # Connections the server cannot take yet wait in the listen queue, and
        # attempts beyond it are retried by the system after growing pauses.
        s.settimeout(150)
        s.connect(("127.0.0.1", port))
        s.sendall(b"GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n")
        go.wait(150)
        data = b""
        while True:
            part = s.recv(65536)
            if not part:
                break
            data += part
        s.close()
        name = judge(data)
    except socket.timeout:
        name = "left waiting"
    except OSError as error:
        name = "error " + type(error).__name__
    with lock:
        outcomes[name] += 1

threads = [threading.Thread(target=download) for _ in range(150)]
for t in threads: t.start()
# Reading begins once the server has used up its descriptors (bounded wait).
import os, time
deadline = time.monotonic() + 20
while time.monotonic() < deadline and len(os.listdir("/proc/%d/fd" % server)) < 64:
    time.sleep(0.05)
print("server descriptors in use before reading:", len(os.listdir("/proc/%d/fd" % server)))
go.set()
for t in threads: t.join()
print("150 downloads at a limit of 64 descriptors:", dict(outcomes))
bad = {k: v for k, v in outcomes.items() if k not in ("complete", "500", "503", "cut", "no answer", "error ConnectionResetError")}
sys.exit(1 if bad or outcomes["complete"] == 0 else 0)
PY

# Recovered: every download whole again, descriptors and threads back.
for i in $(seq 1 20); do
  curl -sS --fail --max-time 30 -o "$work/got" "$base/big.bin" || fail "GET $i after the storm"
  cmp -s "$work/got" "$root/big.bin" || fail "download $i after the storm differs"
done
echo "ok 20 downloads after the storm"
settled=""
for i in $(seq 1 200); do
  if [ "$(count fd)" -le "$fds_before" ] && [ "$(count task)" -le "$threads_before" ]; then settled=yes; break; fi
  sleep 0.1
done
[ -n "$settled" ] || fail "descriptors $(count fd) (before $fds_before), threads $(count task) (before $threads_before)"
echo "ok descriptors ($fds_before) and threads ($threads_before) back"
echo "descriptor limit test passed"
