#!/usr/bin/env python3
"""A crowd of clients arriving at once: opens N connections together, sends a GET
on each as soon as it is connected, and reads each answer until the server
closes. Prints one line of JSON: how many were answered (200), turned away with
the busy answer (503), closed without an answer, or still waiting at the
deadline, and the 99th-percentile time to finish (a client still waiting counts
as the whole deadline).

Usage: burst_client.py HOST PORT PATH [CLIENTS] [DEADLINE_SECONDS]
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

MAX_CLIENTS = 10000       # an upper bound on what one run may open
MAX_DEADLINE = 60.0       # seconds one run may last at most
KEPT_BYTES = 64           # enough of each answer to read its status line


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return 0.0
    index = min(len(ordered) - 1, max(0, int(round(fraction * len(ordered) + 0.5)) - 1))
    return ordered[index]


def main():
    host, port, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    clients = min(int(sys.argv[4]) if len(sys.argv) > 4 else 2000, MAX_CLIENTS)
    deadline_seconds = min(float(sys.argv[5]) if len(sys.argv) > 5 else 30.0, MAX_DEADLINE)
    if not ipaddress.ip_address(host).is_loopback:
        sys.exit("burst_client: loopback addresses only")

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = clients + 64
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))

    request = f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUser-Agent: burst\r\nAccept: */*\r\nConnection: close\r\n\r\n".encode()
    selector = selectors.DefaultSelector()
    state = {}  # socket -> [kept bytes, finish time or None]
    start = time.monotonic()
    for _ in range(clients):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        code = s.connect_ex((host, port))
        state[s] = [b"", None]
        if code not in (0, errno.EINPROGRESS):
            state[s][1] = time.monotonic() - start
            s.close()
            continue
        selector.register(s, selectors.EVENT_WRITE)

    deadline = start + deadline_seconds

    def finish(s):
        state[s][1] = time.monotonic() - start
        selector.unregister(s)
        s.close()

    while selector.get_map() and time.monotonic() < deadline:
        for key, events in selector.select(timeout=max(0.0, min(0.5, deadline - time.monotonic()))):
            s = key.fileobj
            if events & selectors.EVENT_WRITE and key.events == selectors.EVENT_WRITE:
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    finish(s)
                    continue
                try:
                    s.send(request)
                except OSError:
                    finish(s)
                    continue
                selector.modify(s, selectors.EVENT_READ)
                continue
            try:
                data = s.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                finish(s)
                continue
            if not data:
                finish(s)
                continue
            kept = state[s][0]
            if len(kept) < KEPT_BYTES:
                state[s][0] = kept + data[:KEPT_BYTES - len(kept)]

    answered = busy = unanswered = waiting = 0
    times = []
    for s, (kept, done) in state.items():
        if done is None:
            waiting += 1
            times.append(deadline_seconds)
            s.close()
            continue
        times.append(done)
        status = kept.split(b"\r\n", 1)[0].split(b" ")
        code = status[1] if len(status) > 1 else b""
        if code == b"200":
            answered += 1
        elif code == b"503":
            busy += 1
        else:
            unanswered += 1
    print(json.dumps({
        "clients": clients,
        "answered": answered,
        "busy": busy,
        "unanswered": unanswered,
        "waiting": waiting,
        "p99_seconds": round(percentile(times, 0.99), 4),
        "last_seconds": round(max(times) if times else 0.0, 4),
    }))


if __name__ == "__main__":
    main()
