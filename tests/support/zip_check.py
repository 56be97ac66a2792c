#!/usr/bin/env python3
"""Checks of a folder's archive as a client receives it.

  zip_check.py sparse OUT            the body from standard input into OUT, blocks of
                                     zeros skipped by seeking, so that an archive of a
                                     file of gigabytes of zeros takes no disk
  zip_check.py compare ZIP SITE DIR [BIG]
                                     the archive holds exactly the files and folders
                                     under SITE/DIR that are listed (top folder named
                                     DIR's last name), each with its bytes, size and
                                     CRC; BIG, a file of zeros, is checked by size and
                                     CRC only
  zip_check.py cut HOST PORT TARGET FIRST ACTION PATH
                                     GETs TARGET's archive, waits for FIRST's header,
                                     then ACTION (remove or shrink) PATH; the body
                                     must end unfinished
"""
import fcntl
import os
import socket
import sys
import time
import zipfile
import zlib

BLOCK = 1 << 20
# The program's own files beside a site: never shared.
OWN_FILES = {"lumivo", "lumivo.exe", ".SkinLib.so", "SkinLib.dll"}
F_SETPIPE_SZ = 1031
# The CRC-32 of 5 GiB of zero bytes, worked out once with zlib.crc32: computing it
# again would cost seconds of every run.
KNOWN_ZERO_CRCS = {5 << 30: 0x193838C3}


def sparse(out):
    try:
        fcntl.fcntl(0, F_SETPIPE_SZ, BLOCK)  # fewer turns between the writer and this reader
    except OSError:
        pass
    zeros = bytes(BLOCK)
    with open(out, "wb") as f:
        total = 0
        while True:
            block = sys.stdin.buffer.read(BLOCK)
            if not block:
                break
            if block == zeros[:len(block)]:
                f.seek(len(block), os.SEEK_CUR)
            else:
                f.write(block)
            total += len(block)
        f.truncate(total)


def crc_of_zeros(size):
    if size in KNOWN_ZERO_CRCS:
        return KNOWN_ZERO_CRCS[size]
    crc, zeros = 0, bytes(BLOCK)
    while size > 0:
        step = min(size, BLOCK)
        crc = zlib.crc32(zeros[:step], crc)
        size -= step
    return crc


def expected_entries(site, folder):
    """Path in the archive -> local path (None for folders), as a listing shows them.
    For the site's root (folder "."), the archive's top folder is the site's name."""
    base = os.path.join(site, folder)
    top = os.path.basename(os.path.normpath(base)) + "/"
    found = {top: None}
    real_site = os.path.realpath(site)
    for current, dirs, files in os.walk(base, followlinks=True):
        dirs[:] = [d for d in dirs if not d.startswith(".")
                   and os.path.realpath(os.path.join(current, d)).startswith(real_site + os.sep)
                   and not os.path.realpath(current).startswith(os.path.realpath(os.path.join(current, d)))]
        inside = top + os.path.relpath(current, base).replace(os.sep, "/") + "/"
        inside = top if inside == top + "./" else inside
        for d in dirs:
            found[inside + d + "/"] = None
        for name in files:
            path = os.path.join(current, name)
            if (name.startswith(".") or name in OWN_FILES
                    or not os.path.realpath(path).startswith(real_site + os.sep)):
                continue
            found[inside + name] = path
    return found


def compare(archive, site, folder, big=None):
    problems = []
    with zipfile.ZipFile(archive) as z:
        infos = {i.filename: i for i in z.infolist()}
        expected = expected_entries(site, folder)
        if sorted(infos) != sorted(expected):
            problems.append(f"entries {sorted(infos)}, expected {sorted(expected)}")
        for name, path in expected.items():
            info = infos.get(name)
            if info is None:
                continue
            if info.compress_type != zipfile.ZIP_STORED or not info.flag_bits & 0x800:
                problems.append(f"{name}: method {info.compress_type}, flags {info.flag_bits:#x}")
            if path is None:
                if not info.is_dir():
                    problems.append(f"{name}: not a folder")
                continue
            size = os.path.getsize(path)
            if info.file_size != size:
                problems.append(f"{name}: size {info.file_size}, expected {size}")
            if big and os.path.basename(path) == big:
                if info.CRC != crc_of_zeros(size):
                    problems.append(f"{name}: CRC {info.CRC:#x}")
                continue
            data = open(path, "rb").read()
            if info.CRC != zlib.crc32(data) or z.read(name) != data:
                problems.append(f"{name}: bytes or CRC differ")
    for problem in problems:
        print("zip:", problem, file=sys.stderr)
    return not problems


def cut(host, port, target, first, action, path):
    """True when the chunked body ends without its last chunk after PATH changed."""
    connection = socket.create_connection((host, int(port)), timeout=20)
    connection.sendall(f"GET {target} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n".encode())
    received = b""
    deadline = time.monotonic() + 20
    # The body of the first file has started: the server is now held by this reader.
    while first.encode() not in received:
        if time.monotonic() > deadline:
            sys.exit("the archive did not start")
        piece = connection.recv(65536)
        if not piece:
            sys.exit("the connection ended before the first file")
        received += piece
    if action == "remove":
        os.remove(path)
    else:
        os.truncate(path, 1000)
    while True:
        piece = connection.recv(1 << 20)
        if not piece:
            break
        received += piece
    if not received.split(b"\r\n\r\n", 1)[0].startswith(b"HTTP/1.1 200"):
        sys.exit("no archive answer")
    if received.endswith(b"\r\n0\r\n\r\n"):
        print("the archive was finished after its file changed", file=sys.stderr)
        return False
    return True


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "sparse":
        sparse(sys.argv[2])
    elif command == "compare":
        sys.exit(0 if compare(*sys.argv[2:]) else 1)
    elif command == "cut":
        sys.exit(0 if cut(*sys.argv[2:]) else 1)
    else:
        sys.exit(f"unknown command {command}")
