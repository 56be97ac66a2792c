#!/usr/bin/env python3
"""Turns the figures of bench/nginx_compare.sh into a markdown table of medians
with Lumivo's ratio to nginx, and a chart of the ratios (with gnuplot).

Usage: report.py RESULTS MARKDOWN PNG < INFO
RESULTS holds lines "SERVER FIGURE VALUE"; INFO lines "key=value".
"""
import os
import statistics
import subprocess
import sys
import tempfile
from collections import defaultdict

# figure, description, unit, whether more is better
FIGURES = [
    ("conn50", "1 KiB file, new connection per request, 50 clients", "req/s", True),
    ("conn400", "1 KiB file, new connection per request, 400 clients", "req/s", True),
    ("file64k", "64 KiB file, new connection per request, 50 clients", "req/s", True),
    ("file100m", "100 MiB file, one client", "MiB/s", True),
]
BURST = [
    ("burst_answered", "burst of 2,000: answered (200)"),
    ("burst_busy", "burst of 2,000: busy answer (503)"),
    ("burst_unanswered", "burst of 2,000: closed unanswered"),
    ("burst_waiting", "burst of 2,000: still waiting after 30 s"),
    ("burst_p99_seconds", "burst of 2,000: 99th-percentile finish (s)"),
]


def median(values):
    return statistics.median(values) if values else None


def number(value, digits=0):
    if value is None:
        return "-"
    if digits == 0:
        return f"{value:,.0f}"
    return f"{value:,.{digits}f}"


def main():
    results, markdown, png = sys.argv[1], sys.argv[2], sys.argv[3]
    info = dict(line.rstrip("\n").split("=", 1) for line in sys.stdin if "=" in line)
    values = defaultdict(list)
    with open(results) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                values[(parts[0], parts[1])].append(float(parts[2]))

    def med(server, figure):
        return median(values.get((server, figure), []))

    rows = []
    ratios = []
    for key, text, unit, more_better in FIGURES:
        lum, ngx = med("lumivo", key), med("nginx", key)
        ratio = lum / ngx if lum is not None and ngx else None
        if ratio is not None:
            ratios.append((text.replace(", new connection per request", "").replace(" file", ""), ratio))
        rows.append(f"| {text} ({unit}) | {number(lum)} | {number(ngx)} | "
                    f"{'-' if ratio is None else f'{ratio:.2f}'} |")
    for key, text in BURST:
        digits = 3 if key.endswith("seconds") else 0
        rows.append(f"| {text} | {number(med('lumivo', key), digits)} | {number(med('nginx', key), digits)} | |")
    rows.append(f"| server CPU per request in the 50-client figure (µs; Lumivo's window included) | "
                f"{number(med('lumivo', 'cpu50'), 1)} | {number(med('nginx', 'cpu50'), 1)} | |")
    lum_peak, ngx_peak = med("lumivo", "peak_mib"), med("nginx", "peak_mib")
    rows.append(f"| peak resident memory (MiB; nginx: master and workers together) | "
                f"{number(lum_peak, 1)} | {number(ngx_peak, 1)} | |")
    rows.append(f"| click answered, idle (ms, median) | {number(med('lumivo', 'click_idle'), 1)} | | |")
    rows.append(f"| click answered under the 50-client load (ms, median) | "
                f"{number(med('lumivo', 'click_load'), 1)} | | |")
    load_clicks = values.get(("lumivo", "click_load"), [])
    rows.append(f"| click answered under the 50-client load (ms, slowest) | "
                f"{number(max(load_clicks) if load_clicks else None, 1)} | | |")

    text = f"""# Benchmarks

Lumivo beside nginx on loopback, both measured in the same run, alternating
round by round; each figure is the median over {info.get('rounds', '?')} rounds.
Lumivo runs as a user runs it: the `lumivo` program with its window and logs on,
started by typing the port and pressing 启动. nginx runs with Debian's
configuration (workers auto, access log to a file, sendfile on), with 4096
connections per worker so that the burst fits.

Reproduce with `bash bench/nginx_compare.sh` (it installs what it needs,
builds the program and rewrites this page and the chart).

| figure | Lumivo | nginx | ratio |
|---|---|---|---|
""" + "\n".join(rows) + f"""

![Lumivo's figures as a ratio to nginx](benchmarks.png)

How it is measured:
- New connections: `wrk -t2 -cN -d5s -H 'Connection: close'`, so every request
  comes on a connection of its own; requests per second as wrk reports them.
- 100 MiB: ten downloads with curl, bytes over the time they took.
- The burst: 2,000 clients connect at once and each sends its GET as soon as it
  is connected (`bench/burst_client.py`); each waits up to 30 s for its answer.
- The click: the time from pressing and releasing the mouse button over 托盘
  (through the X server's XTEST extension) until the window is unmapped,
  idle and while the 50-client figure runs (`bench/click_latency.py`); a click
  not answered within 5 s counts as 5,000 ms.
- Server CPU per request: the user and system time the server's processes used
  during the 50-client figure (Lumivo's one process, its window's thread
  included; nginx's master and workers), from /proc, over the requests served.
- Each measurement goes to a loopback address of its own, so that connections
  left in TIME_WAIT by one measurement never slow down the next.
- Client and servers share the machine's cores, so the absolute figures depend
  on the machine and on whatever else runs; the ratios are what to compare.

Machine: {info.get('machine', '?')}.
Load average (1, 5, 15 minutes): {info.get('load', '?')}.
nginx {info.get('nginx', '?')}, {info.get('wrk', 'wrk')}. The rounds took {info.get('elapsed', '?')} s.
"""
    with open(markdown, "w") as f:
        f.write(text)

    if not ratios:
        return
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        for label, ratio in ratios:
            data.write(f'"{label}" {ratio:.3f}\n')
    script = f"""
set terminal pngcairo size 800,420 font "DejaVu Sans,11"
set output "{png}"
set title "Lumivo / nginx (higher is better; 1.0 = as fast as nginx)"
set style fill solid 0.8 border -1
set boxwidth 0.6
set yrange [0:*]
set grid ytics
set key off
set arrow from graph 0, first 1 to graph 1, first 1 nohead dt 2 lw 2 lc rgb "#c0392b"
plot "{data.name}" using 0:2:xtic(1) with boxes lc rgb "#2e86c1", \\
     "" using 0:2:(sprintf("%.2f", $2)) with labels offset 0,0.8
"""
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        # gnuplot-nox may lack the cairo terminal: fall back to the plain PNG one.
        subprocess.run(["gnuplot"], input=script.replace("pngcairo", "png").replace('font "DejaVu Sans,11"', ""),
                       text=True, check=True)
    finally:
        os.unlink(data.name)


if __name__ == "__main__":
    main()
