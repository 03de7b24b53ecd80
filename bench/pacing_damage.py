#!/usr/bin/python3
"""pacing_damage.py SECONDS OUT: notes, from the X server's side, when the
screen changes (DAMAGE events on the root window, one per burst of drawing)
for SECONDS and writes the monotonic times, one a line ("d SECONDS"), to OUT.
This is what a viewer sees, wherever in SDL the picture is finally put."""
import sys
import time

from Xlib import X, display
from Xlib.ext import damage

seconds, out = float(sys.argv[1]), sys.argv[2]
d = display.Display()
if not d.has_extension("DAMAGE"):
    raise SystemExit("no DAMAGE extension")
d.damage_query_version()
watched = d.screen().root.damage_create(damage.DamageReportNonEmpty)
d.sync()
times = []
end = time.monotonic() + seconds
while time.monotonic() < end:
    while d.pending_events():
        event = d.next_event()
        if type(event).__name__ == "DamageNotify":  # the class the display registered
            times.append(time.monotonic())
        # Take the damage away so the next drawing reports again.
        d.damage_subtract(watched, X.NONE, X.NONE)
    d.flush()
    time.sleep(0.0002)
with open(out, "w") as f:
    f.write("".join(f"d {t:.6f}\n" for t in times))
