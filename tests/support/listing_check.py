#!/usr/bin/env python3
"""A site for folder listings and the check of a listing served from it.

  listing_check.py make SITE [--windows]   files of every kind of name, a sub-folder,
                                           a hidden file; no index page
  listing_check.py check URL SITE          fetches URL/ and URL/sub.../, and every
                                           link on them, comparing each with its file

check walks the pages as a browser would: each link is resolved against its page's
address and fetched with curl; what comes must be the file byte for byte, every file
of the site must be listed once, and neither hidden nor the program's own files.
"""
import html.parser
import os
import subprocess
import sys
import urllib.parse

NAMES = ["IMG_10.jpg", "IMG_2.jpg", "中文.txt", "Björn.txt", "한국어.txt", "📷 photo.jpg",
         "a#b.txt", "100%.txt", "c++.txt", "rock&roll.txt", "it's.txt", "two  spaces.txt",
         "x' onclick='alert(1)' &amp;.txt"]
# How the page must write the name that holds markup.
MARKUP_SHOWN = "x&#39; onclick=&#39;alert(1)&#39; &amp;amp;.txt"
# Names no request may fetch (Windows cannot hold them), so never listed; Linux can.
UNSERVABLE = ["<script>alert(1)<_script>.txt", 'say "hi".txt']
SUB = "相册 #1"
OWN_FILES = {"lumivo", "lumivo.exe", ".SkinLib.so", "SkinLib.dll"}


def make(site, windows):
    names = NAMES + ([] if windows else UNSERVABLE)
    os.makedirs(os.path.join(site, SUB), exist_ok=True)
    for n, name in enumerate(names):
        with open(os.path.join(site, name), "wb") as f:
            f.write(bytes((n * 31 + i * 7) % 256 for i in range(100 + n * 997)))
    with open(os.path.join(site, SUB, "inner & more.txt"), "wb") as f:
        f.write(b"inner\n" * 500)
    with open(os.path.join(site, ".secret"), "w") as f:
        f.write("never listed\n")


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.links.append(dict(attrs)["href"])


def fetch_typed(url, body_file):
    """The body curl gets for url and its content type; fails on any status but 200."""
    out = subprocess.run(["curl", "-sS", "--fail", "--max-time", "20", "-o", body_file, "-w", "%{content_type}", url],
                         capture_output=True, check=True, text=True)
    with open(body_file, "rb") as f:
        return f.read(), out.stdout


def check(url, site):
    problems = []
    body_file = os.path.join(site, os.pardir, "fetched")
    expected = set()
    for folder, dirs, files in os.walk(site):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in files:
            if not name.startswith(".") and name not in OWN_FILES and name not in UNSERVABLE:
                expected.add(os.path.relpath(os.path.join(folder, name), site).replace(os.sep, "/"))
    seen = set()
    root = url.rstrip("/") + "/"
    pages = [root]
    while pages:
        page = pages.pop()
        body, ctype = fetch_typed(page, body_file)
        if ctype.lower().replace(" ", "") != "text/html;charset=utf-8":
            problems.append(f"{page}: content type {ctype}")
        text = body.decode("utf-8")
        if "<script" in text or "secret" in text or "onclick='" in text:
            problems.append(f"{page}: markup or a hidden file on the page")
        if page == root and MARKUP_SHOWN not in text:
            problems.append("the name with markup is not shown as text")
        parser = Links()
        parser.feed(text)
        for link in parser.links:
            # The page's own controls and save links carry a query: no entries.
            if link == "../" or "?" in link or "#" in link:
                continue
            target = urllib.parse.urljoin(page, link)
            path = urllib.parse.unquote(urllib.parse.urlsplit(target).path, errors="strict")
            relative = path[len(urllib.parse.urlsplit(root).path):]
            if link.endswith("/"):
                pages.append(target)
                continue
            if relative in seen:
                problems.append(f"{relative} listed twice")
            seen.add(relative)
            got, _ = fetch_typed(target, body_file)
            local = os.path.join(site, *relative.split("/"))
            if not os.path.isfile(local):
                problems.append(f"{relative} is listed but is no file of the site")
            elif got != open(local, "rb").read():
                problems.append(f"{relative} arrived changed")
    if seen != expected:
        problems.append(f"listed {sorted(seen)}, expected {sorted(expected)}")
    for problem in problems:
        print("listing:", problem, file=sys.stderr)
    return not problems


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], "--windows" in sys.argv[3:])
    elif sys.argv[1] == "check":
        sys.exit(0 if check(sys.argv[2], sys.argv[3]) else 1)
    else:
        sys.exit(f"unknown command {sys.argv[1]}")
