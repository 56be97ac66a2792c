#!/usr/bin/python3
"""How long the window takes to answer a click: presses and releases the mouse
button over a button of the window through the XTEST extension, and measures the
time until the X server reports the window unmapped (the 托盘 button puts the
window away: minimized, or hidden when there is a notification area). Then has
the window manager bring the window back and waits until it is mapped again.
Timing in-process keeps the start-up of outside tools out of the figure.

Usage: click_latency.py WINDOW_ID X Y [CLICKS]
X and Y are relative to the window. Prints one figure per click, in milliseconds;
a click not answered within the limit prints the limit.
"""
import select
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest

LIMIT_SECONDS = 5.0  # a click not answered by then counts as this
MAX_CLICKS = 100
SETTLE_SECONDS = 0.3  # pause after the window is back, before the next click


def wait_for(d, window, kind, limit):
    """Waits for an event of kind on window; the time it arrived, or None."""
    deadline = time.monotonic() + limit
    while True:
        while d.pending_events():
            event = d.next_event()
            if event.type == kind and getattr(event, "window", None) == window:
                return time.monotonic()
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        select.select([d.fileno()], [], [], left)


def restore(window_id):
    """Has the window manager show the window again (xdotool, outside the measurement)."""
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window_id)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIMIT_SECONDS, check=False)


def main():
    window_id, x, y = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3])
    clicks = min(int(sys.argv[4]) if len(sys.argv) > 4 else 1, MAX_CLICKS)
    d = display.Display()
    root = d.screen().root
    window = d.create_resource_object("window", window_id)
    window.change_attributes(event_mask=X.StructureNotifyMask)
    d.sync()
    for _ in range(clicks):
        origin = root.translate_coords(window, 0, 0)
        xtest.fake_input(d, X.MotionNotify, x=origin.x + x, y=origin.y + y)
        d.sync()
        time.sleep(0.05)  # the pointer is over the button before it is pressed
        start = time.monotonic()
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.flush()
        unmapped = wait_for(d, window, X.UnmapNotify, LIMIT_SECONDS)
        print(f"{(unmapped - start) * 1000:.1f}" if unmapped else f"{LIMIT_SECONDS * 1000:.0f}", flush=True)
        restore(window_id)
        wait_for(d, window, X.MapNotify, LIMIT_SECONDS)
        time.sleep(SETTLE_SECONDS)


if __name__ == "__main__":
    main()
