#!/usr/bin/env python3
"""Plots the per-stage frame times of frame_pipeline_bench (--stages_csv) as
stacked areas over the frames, through ImageMagick: plot_stages.py CSV PNG.
PLOT_FONT names the font file of the text (default DejaVu Sans).
The upper panel stacks every stage, the lower one the stages before the
presentation on a scale of their own."""
import csv
import os
import subprocess
import sys

COLOURS = {
    "keys": "#999999", "animate": "#4c72b0", "render": "#dd8452", "blend": "#55a868",
    "flash": "#f0e442", "text": "#8172b3", "fade": "#937860", "present": "#da8bc3",
}
W, PANEL_H = 960, 360
LEFT, RIGHT, TOP, BOTTOM = 70, 150, 40, 50


def nice_top(values):
    # The scale ends above the 99th percentile; the rare slower frames are
    # clipped at the top rather than flattening the rest.
    values = sorted(values)
    top = values[min(len(values) - 1, int(0.99 * len(values)))] * 1.15
    step = next(s for s in (10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000) if top / s <= 8)
    return step * (int(top / step) + 1), step


def panel(mvg, rows, stages, y0, title):
    n = len(rows)
    pw, ph = W - LEFT - RIGHT, PANEL_H - TOP - BOTTOM
    sums = [sum(float(r[s + "_us"]) for s in stages) for r in rows]
    top, step = nice_top(sums)

    def px(i):
        return LEFT + pw * i / max(1, n - 1)

    def py(v):
        return y0 + TOP + ph * (1 - min(v, top) / top)

    below = [0.0] * n
    for s in stages:
        above = [below[i] + float(rows[i][s + "_us"]) for i in range(n)]
        pts = [f"{px(i):.1f},{py(above[i]):.1f}" for i in range(n)]
        pts += [f"{px(i):.1f},{py(below[i]):.1f}" for i in reversed(range(n))]
        mvg += [f"fill '{COLOURS.get(s, '#333333')}'", "stroke none", "polygon " + " ".join(pts)]
        below = above
    mvg += ["fill none", "stroke black", "stroke-width 1",
            f"rectangle {LEFT} {y0 + TOP} {LEFT + pw} {y0 + TOP + ph}", "stroke none", "fill black", "font-size 13"]
    for k in range(0, int(top / step) + 1):
        v = k * step
        mvg += [f"line {LEFT - 5},{py(v):.1f} {LEFT},{py(v):.1f}", f"text {LEFT - 45},{py(v) + 4:.1f} '{v:g}'"]
    xstep = 128 if n > 300 else 32
    for i in range(0, n, xstep):
        mvg += [f"line {px(i):.1f},{y0 + TOP + ph} {px(i):.1f},{y0 + TOP + ph + 5}",
                f"text {px(i) - 10:.1f},{y0 + TOP + ph + 20} '{i}'"]
    med = sorted(sums)[len(sums) // 2]
    mvg += [f"text {LEFT + pw / 2 - 20},{y0 + PANEL_H - 10} 'frame'", f"text 10,{y0 + TOP - 15} '{title}'",
            f"text {LEFT + pw - 200},{y0 + TOP - 15} 'median {med:.0f} us over {n} frames'"]
    for k, s in enumerate(reversed(stages)):
        y = y0 + TOP + 20 + 22 * k
        mvg += [f"fill '{COLOURS.get(s, '#333333')}'", f"rectangle {LEFT + pw + 15},{y - 10} {LEFT + pw + 30},{y + 2}",
                "fill black", f"text {LEFT + pw + 38},{y} '{s}'"]


def main():
    src, out = sys.argv[1], sys.argv[2]
    with open(src) as f:
        rows = list(csv.DictReader(f))
    stages = [c[:-3] for c in rows[0].keys() if c.endswith("_us") and c != "total_us"]
    font = os.environ.get("PLOT_FONT", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    mvg = [f"viewbox 0 0 {W} {2 * PANEL_H}", f"font '{font}'", "fill white", f"rectangle 0 0 {W} {2 * PANEL_H}"]
    panel(mvg, rows, stages, 0, "microseconds per frame, every stage stacked")
    panel(mvg, rows, [s for s in stages if s != "present"], PANEL_H, "the stages before the presentation")
    subprocess.run(["convert", "mvg:-", out], input="\n".join(mvg).encode(), check=True)


if __name__ == "__main__":
    main()
