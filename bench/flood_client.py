#!/usr/bin/env python3
"""A flood against a server whose slots are held: HOLDERS clients each ask for a
large file and read it slowly (RATE_PER_HOLDER bytes a second), then, for SECONDS,
RATE new connections a second each send a GET and read the answer until the server
closes. Holders close when the flood ends. Prints one line of JSON with how the
flood's connections ended: answered (200), busy (503), closed without an answer,
reset, or still waiting at the deadline.

Usage: flood_client.py HOST PORT BIG_PATH SMALL_PATH [HOLDERS] [RATE] [SECONDS]
Every connection goes to HOST, which must be a loopback address.
"""
import errno
import ipaddress
import json
import resource
import selectors
import socket
import sys
import time

MAX_HOLDERS = 1000
MAX_RATE = 5000            # new connections a second, at most
MAX_SECONDS = 30.0         # length of the flood, at most
ANSWER_WAIT = 15.0         # seconds a flood client waits for its answer
RATE_PER_HOLDER = 16 * 1024
KEPT_BYTES = 64            # enough of each answer to read its status line


def request(host, port, path):
    return f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nConnection: close\r\n\r\n".encode()


def open_client(host, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setblocking(False)
    code = s.connect_ex((host, port))
    if code not in (0, errno.EINPROGRESS):
        s.close()
        return None
    return s


def main():
    host, port, big, small = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    holders = min(int(sys.argv[5]) if len(sys.argv) > 5 else 600, MAX_HOLDERS)
    rate = min(int(sys.argv[6]) if len(sys.argv) > 6 else 2000, MAX_RATE)
    seconds = min(float(sys.argv[7]) if len(sys.argv) > 7 else 10.0, MAX_SECONDS)
    if not ipaddress.ip_address(host).is_loopback:
        sys.exit("flood_client: loopback addresses only")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = holders + int(rate * ANSWER_WAIT) + 256
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))

    selector = selectors.DefaultSelector()
    # socket -> {"kind": "holder"|"flood", "kept": bytes, "sent": bool, "start": t, "end": outcome}
    state = {}
    outcomes = {"answered": 0, "busy": 0, "unanswered": 0, "reset": 0, "waiting": 0, "refused": 0}
    holder_bytes = 0

    def finish(s, outcome):
        info = state.pop(s)
        if info.get("registered", True):
            selector.unregister(s)
        s.close()
        if info["kind"] == "flood":
            outcomes[outcome] += 1

    def judged(info):
        status = info["kept"].split(b"\r\n", 1)[0].split(b" ")
        code = status[1] if len(status) > 1 else b""
        return "answered" if code == b"200" else "busy" if code == b"503" else "unanswered"

    def pump(timeout):
        nonlocal holder_bytes
        now = time.monotonic()
        for key, events in selector.select(timeout=timeout):
            s = key.fileobj
            info = state.get(s)
            if info is None:
                continue
            if not info["sent"]:
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    finish(s, "refused")
                    continue
                try:
                    s.send(info["request"])
                except OSError:
                    finish(s, "reset")
                    continue
                info["sent"] = True
                if info["kind"] == "holder":
                    # Read by feed_holders at their pace, not when data waits.
                    selector.unregister(s)
                    info["registered"] = False
                else:
                    selector.modify(s, selectors.EVENT_READ)
                continue
            try:
                data = s.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                finish(s, "reset")
                continue
            if not data:
                finish(s, judged(info))
                continue
            if len(info["kept"]) < KEPT_BYTES:
                info["kept"] += data[:KEPT_BYTES - len(info["kept"])]

    def feed_holders():
        nonlocal holder_bytes
        now = time.monotonic()
        for s, info in list(state.items()):
            if info["kind"] != "holder" or info.get("registered", True):
                continue
            # Slowly: a holder takes RATE_PER_HOLDER bytes a second at most.
            allowed = int((now - info["start"]) * RATE_PER_HOLDER) - info["got"]
            if allowed <= 0:
                continue
            try:
                data = s.recv(min(allowed, 65536))
            except BlockingIOError:
                continue
            except OSError:
                finish(s, "reset")
                continue
            if not data:
                finish(s, "unanswered")
                continue
            info["got"] += len(data)
            holder_bytes += len(data)

    def add(kind, path):
        s = open_client(host, port)
        if s is None:
            if kind == "flood":
                outcomes["refused"] += 1
            return
        state[s] = {"kind": kind, "kept": b"", "sent": False, "start": time.monotonic(), "got": 0,
                    "request": request(host, port, path)}
        selector.register(s, selectors.EVENT_WRITE)

    for _ in range(holders):
        add("holder", big)
    settle = time.monotonic() + 2.0
    while time.monotonic() < settle:
        pump(0.05)
        feed_holders()

    start = time.monotonic()
    flood_end = start + seconds
    opened = 0
    fed = start
    while time.monotonic() < flood_end:
        due = int((time.monotonic() - start) * rate)
        while opened < due:
            add("flood", small)
            opened += 1
        pump(0.002)
        if time.monotonic() - fed >= 0.25:
            feed_holders()
            fed = time.monotonic()
    # Holders go; what the flood opened last gets its time to be answered.
    for s, info in list(state.items()):
        if info["kind"] == "holder":
            finish(s, "")
    deadline = time.monotonic() + ANSWER_WAIT
    while state and time.monotonic() < deadline:
        pump(0.1)
    for s in list(state):
        finish(s, "waiting")
    print(json.dumps({"holders": holders, "rate": rate, "seconds": seconds, "opened": opened,
                      "holder_mib_read": round(holder_bytes / 1048576, 1), **outcomes}))


if __name__ == "__main__":
    main()
