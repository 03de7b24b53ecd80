#!/usr/bin/env python3
# raster_fuzz_seeds.py: writes the seed inputs of raster_fuzz (one triangle
# per file: driver, clip rectangle, three vertices in 1/64-pixel steps).
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "raster_fuzz")
os.makedirs(out, exist_ok=True)

def vertex(x, y, u, v, i):
    return bytes([0]) + struct.pack("<5h", *(round(c * 64) for c in (x, y, u, v, i)))

shapes = {
    "inside": [(40, 20, 0, 0, 10), (30, 120, 0, 100, 20), (200, 70, 170, 50, 40)],
    "cross_left": [(-30, 40, 0, 0, 0), (60, 150, 90, 110, 30), (120, 30, 150, 0, 63)],
    "over_all": [(150, -80, 0, 0, 0), (-90, 260, 0, 340, 50), (400, 240, 490, 320, 63)],
    "flat_row": [(10, 50, 0, 0, 0), (310, 50.01, 300, 0, 0), (310, 49.995, 300, 0, 0)],
    "corner": [(12, 5, 0, 0, 0), (5, 12, 0, 0, 0), (5, 5, 0, 0, 0)],
}
for name, verts in shapes.items():
    for driver in range(6):
        data = bytes([driver, driver % 4]) + b"".join(vertex(*p) for p in verts)
        with open(os.path.join(out, "%s_%d" % (name, driver)), "wb") as f:
            f.write(data)

# Raw polygons for the filler-only modes: a quad inside and a wide one
# reaching far outside the screen.
def raw(driver, verts, grads=(65536, 0, 32768)):
    data = bytes([driver, 0, len(verts) - 3]) + struct.pack("<3i", *grads)
    for v in verts:
        data += struct.pack("<5i", *v)
    return data

quad = [(20 << 16, 20 << 16, 0, 0, 0), (20 << 16, 80 << 16, 0, 60 << 16, 0),
        (90 << 16, 80 << 16, 70 << 16, 60 << 16, 0), (90 << 16, 20 << 16, 70 << 16, 0, 0)]
wide = [(-5000 << 16, 15 << 16, 0, 0, 0), (-900 << 16, 3000 << 16, 0, 0, 0), (7000 << 16, 40 << 16, 0, 0, 0)]
for driver in (6, 7, 8):
    for name, verts in (("raw_quad", quad), ("raw_wide", wide)):
        with open(os.path.join(out, "%s_%d" % (name, driver)), "wb") as f:
            f.write(raw(driver, verts))
