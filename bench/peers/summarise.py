#!/usr/bin/env python3
"""Turns the outputs of bench/run_peers.sh into the Markdown tables of
bench/README.md: summarise.py OUT_DIR."""
import json
import os
import statistics
import sys

SDL_GOAL, GL_GOAL, GL_ST_GOAL, PIPELINE_GOAL_US, FIRST_FRAME_GOAL_MS, RSS_GOAL_MB = 5.0, 2.0, 8.0, 500.0, 100.0, 40.0
# At native sizes: against SDL2, and against llvmpipe on as many threads as
# ours (one, and all of ours).
NATIVE_SDL_GOAL, NATIVE_GL_GOAL = 5.0, 2.0
# The lit filler on long spans against the bare loop of two dependent loads
# and a store, both per pixel in the same run.
LIT_TO_BARE_GOAL = 1.3


def load(out, name):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def frames_of(report):
    rows = {}
    for b in report["benchmarks"] if report else []:
        frame = int(b["name"].split("frame:")[1].split("/")[0])
        rows[frame] = b
    return rows


def verdict_word(ratio, goal):
    return "PASS" if ratio >= goal else "MISS"


def peer_tables(data):
    """The per-frame table of one size and its pixel check: data is a list of
    (label, rows by frame, goal), the goal None where the comparison has
    none. The scene_render column is the median of the one-thread runs' own
    measurements of ours; a run with ours on more threads has a column of
    its own."""
    frames = sorted(set().union(*[d[1].keys() for d in data])) if data else []
    lines = []
    if data:
        head = "| frame | scene_render µs |"
        rule = "|---:|---:|"
        for label, rows, goal in data:
            if threads_of(rows) > 1:
                head += f" scene_render on {threads_of(rows)} threads µs |"
                rule += "---:|"
            head += f" {label} µs | ratio{f' (goal ≥{goal:g}×)' if goal else ''} |"
            rule += "---:|---:|"
        lines += [head, rule]
        verdict = {label: True for label, _, _ in data}
        for fr in frames:
            ours = [d[1][fr]["ours_us"] for d in data if fr in d[1] and threads_of(d[1]) == 1]
            row = f"| {fr} | {statistics.median(ours):.1f} |" if ours else f"| {fr} | – |"
            for label, rows, goal in data:
                b = rows.get(fr)
                if not b:
                    row += " – | – |" + (" – |" if threads_of(rows) > 1 else "")
                    continue
                if threads_of(rows) > 1:
                    row += f" {b['ours_us']:.1f} |"
                ok = not goal or b["ratio"] >= goal
                verdict[label] &= ok
                row += f" {b['peer_us']:.1f} | {b['ratio']:.2f}{'' if ok else ' (missed)'} |"
            lines.append(row)
        lines.append("")
        for label, rows, goal in data:
            worst = min(b["ratio"] for b in rows.values())
            verdict_text = (f" ({'goal met on every frame' if verdict[label] else 'goal missed'}; goal ≥{goal:g}×)"
                            if goal else "")
            lines.append(f"- {label}: smallest per-frame ratio {worst:.2f}{verdict_text}")
        lines.append("")
        # Pixel coverage: the sky covers the whole clip rectangle, so the
        # count without it is the one that tells.
        head = "| frame | pixels ours (no sky) |"
        rule = "|---:|---:|"
        for label, _, _ in data:
            head += f" {label}: pixels (no sky), off |"
            rule += "---:|"
        lines += [head, rule]
        for fr in frames:
            b0 = next(d[1][fr] for d in data if fr in d[1])
            row = f"| {fr} | {int(b0['px_ours'])} ({int(b0['px_lit_ours'])}) |"
            for label, rows, _ in data:
                b = rows.get(fr)
                if not b:
                    row += " – |"
                    continue
                off = 100.0 * abs(b["px_lit_peer"] - b["px_lit_ours"]) / max(1.0, b["px_lit_ours"])
                row += f" {int(b['px_peer'])} ({int(b['px_lit_peer'])}), {off:.2f}%{' (over 3%)' if off > 3 else ''} |"
            lines.append(row)
        lines.append("")
    return lines


def native_sizes(out):
    root = os.path.join(out, "native")
    if not os.path.isdir(root):
        return []
    sizes = [d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))]
    return sorted(sizes, key=lambda d: [int(v) for v in d.split("x")] if "x" in d else [0])


def threads_of(rows):
    return min(int(b.get("ours_threads", 1)) for b in rows.values()) if rows else 1


def read_text(*parts):
    path = os.path.join(*parts)
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read().strip()


def native_data(d, goals=True):
    """Each peer's rows of the native runs in folder d, with its goal:
    (label, rows, goal), None for all without goals."""
    mt = frames_of(load(d, "llvmpipe_threads.json"))
    threads, ours_t = read_text(d, "threads.txt") or read_text(d, "..", "threads.txt") or "?", threads_of(mt)
    data = [("SDL2 software", frames_of(load(d, "sdl2.json")), NATIVE_SDL_GOAL),
            ("llvmpipe, LP_NUM_THREADS=0", frames_of(load(d, "llvmpipe_st.json")), NATIVE_GL_GOAL),
            (f"llvmpipe, LP_NUM_THREADS={threads}, ours on {ours_t} thread{'s' if ours_t > 1 else ''}", mt,
             NATIVE_GL_GOAL)]
    return [(label, rows, goal if goals else None) for label, rows, goal in data if rows]


def classic_data(d):
    """The 320x200 peers' rows in folder d, with their goals."""
    peers = [("SDL2 software", "sdl2.json", SDL_GOAL),
             ("llvmpipe, all threads", "llvmpipe_mt.json", GL_GOAL),
             ("llvmpipe, LP_NUM_THREADS=0", "llvmpipe_st.json", GL_ST_GOAL)]
    data = [(label, frames_of(load(d, name)), goal) for label, name, goal in peers]
    return [x for x in data if x[1]]


def load_lines(out):
    """The load as each peer run started, and how busy the cores were while
    it ran, as a Markdown list."""
    loads = read_text(out, "load.txt")
    if not loads:
        return []
    busy = dict(line.partition(": ")[::2] for line in read_text(out, "cpu.txt").splitlines())
    lines = ["Load as each peer run started (`uptime`'s 1, 5 and 15 minute averages; they lag by a minute)" +
             (", and the share of all cores' time that was busy while it ran (`/proc/stat`):" if busy else ":"), ""]
    for line in loads.splitlines():
        label, _, rest = line.partition(": ")
        share = f"; cores busy {busy[label]} %" if label in busy else ""
        lines.append(f"- {label}: {rest.split('load average:')[-1].strip()}{share}")
    return lines + [""]


def goals_table(out):
    """Every dumped frame at every size against its goals: at 320x200 idle
    and with every core busy, at native sizes as the intro draws them (the
    goal's figure) with the ratio of both drawing nearest texels beside it."""
    busy_dir = os.path.join(out, "busy")
    sizes = []
    names = (("SDL2", "sdl2.json"), ("llvmpipe one thread", "llvmpipe_st.json"),
             ("llvmpipe all threads", "llvmpipe_mt.json"))
    classic_goals = {"SDL2": SDL_GOAL, "llvmpipe one thread": GL_ST_GOAL, "llvmpipe all threads": GL_GOAL}
    for condition, d in (("idle", out), ("every core busy", busy_dir)):
        peers = [(name, frames_of(load(d, f)), classic_goals[name], {}) for name, f in names]
        if any(rows for _, rows, _, _ in peers):
            sizes.append(("320x200", condition, peers, "its default threads, ours on 1"))
    for size in native_sizes(out):
        d = os.path.join(out, "native", size)
        n = os.path.join(d, "nearest")
        peers = [(name, frames_of(load(d, f)), goal, frames_of(load(n, f))) for name, f, goal in
                 (("SDL2", "sdl2.json", NATIVE_SDL_GOAL), ("llvmpipe one thread", "llvmpipe_st.json", NATIVE_GL_GOAL),
                  ("llvmpipe all threads", "llvmpipe_threads.json", NATIVE_GL_GOAL))]
        mt = peers[2][1]
        sizes.append((size, "idle", peers,
                      f"LP_NUM_THREADS={read_text(d, 'threads.txt') or '?'}, ours on {threads_of(mt)}"))
    if not sizes:
        return []
    intro = ("Each ratio is the peer's time over ours: the median over the pairs of alternated frames. "
             f"Machine: {read_text(out, 'cores.txt') or '?'} cores. \"idle\": no load of this script's own "
             "(the load below is the machine's).")
    if any(c != "idle" for _, c, _, _ in sizes):
        intro += (f" \"every core busy\": {read_text(out, 'spinners.txt') or '?'} spinning processes, one per "
                  "core, beside the runs.")
    if any(nearest for _, _, peers, _ in sizes for _, _, _, nearest in peers):
        intro += (" At native sizes the goal's figure is ours as the intro draws there (bilinear texels); "
                  "\"both nearest\" is the ratio with ours drawing nearest texels too, as SDL2 always does "
                  "(and llvmpipe with GL_NEAREST).")
    lines = ["## Goals", "", intro, ""]
    lines += load_lines(out)
    lines += ["| size | machine | frame | ours vs SDL2 software | ours vs llvmpipe, one thread | "
              "ours vs llvmpipe, all threads |",
              "|---|---|---:|---|---|---|"]
    missed = {}
    rows_out = []
    for size, condition, peers, threads_label in sizes:
        for fr in sorted(set().union(*[rows.keys() for _, rows, _, _ in peers])):
            cells = []
            for name, rows, goal, nearest in peers:
                b = rows.get(fr)
                if not b:
                    cells.append("–")
                    continue
                word = verdict_word(b["ratio"], goal)
                if word == "MISS":
                    what = f"{size} vs {name}" + (f", {condition}" if size == "320x200" else "")
                    missed.setdefault(what, []).append(str(fr))
                extra = f"; {threads_label}" if name == "llvmpipe all threads" else ""
                cell = f"{b['ratio']:.2f}× (goal ≥{goal:g}×{extra}) {word}"
                if fr in nearest:
                    cell += f"; both nearest {nearest[fr]['ratio']:.2f}×"
                cells.append(cell)
            rows_out.append(((size, fr, condition != "idle"),
                             f"| {size} | {condition} | {fr} | " + " | ".join(cells) + " |"))
    # Idle and busy side by side, frame by frame; sizes in order.
    order = {s: k for k, s in enumerate(dict.fromkeys(s for s, _, _, _ in sizes))}
    rows_out.sort(key=lambda r: (order[r[0][0]], r[0][1], r[0][2]))
    lines += [r for _, r in rows_out]
    lines.append("")
    if not missed:
        lines.append("- every goal met on every frame")
    for what, frames in missed.items():
        lines.append(f"- {what}: missed on frame{'s' if len(frames) > 1 else ''} {', '.join(frames)}")
    lines.append("")
    return lines


def main():
    out = sys.argv[1]
    lines = peer_tables(classic_data(out))
    busy = classic_data(os.path.join(out, "busy"))
    if busy:
        spinners = read_text(out, "spinners.txt") or "?"
        lines += [f"### 320x200, every core busy ({spinners} spinning processes, one per core)", ""]
        lines += peer_tables(busy)

    raster = load(out, "raster.json")
    if raster:
        rows = {b["name"]: b for b in raster["benchmarks"]}
        intro = [b for name, b in rows.items() if name.startswith("intro/")]
        if intro:
            b0 = intro[0]
            lines += [f"| on the intro's lit polygons ({int(b0['polygons'])} polygons, {b0['rows']:.1f} rows and "
                      f"{b0['pixels']:.1f} pixels each) | ns per polygon | fixed ns | ns per row | ns per pixel |",
                      "|---|---:|---:|---:|---:|"]
            for b in intro:
                lines.append(f"| {b['name'][len('intro/'):]} | {b['ns_per_triangle']:.1f} | {b['fixed_ns']:.1f} | "
                             f"{b['row_ns']:.1f} | {b['pixel_ns']:.2f} |")
            lines.append("")
        per_pixel = [b for name, b in rows.items()
                     if name.startswith(("bare_", "intro_sky/")) or name.endswith("_fullscreen")]
        if per_pixel:
            lines += ["| per pixel, long spans | ns per pixel |", "|---|---:|"]
            for b in per_pixel:
                lines.append(f"| {b['name']} | {b['ns_per_pixel']:.2f} |")
            lines.append("")
        lit, bare = rows.get("run/fill_texture_gouraud_fullscreen"), rows.get("bare_fullscreen/two_loads_store")
        if lit and bare:
            ratio = lit["ns_per_pixel"] / bare["ns_per_pixel"]
            lines += [f"- lit filler on long spans: {lit['ns_per_pixel']:.2f} ns per pixel against "
                      f"{bare['ns_per_pixel']:.2f} ns for two loads and a store, {ratio:.2f}× "
                      f"({'goal met' if ratio <= LIT_TO_BARE_GOAL else 'goal missed'}; goal ≤{LIT_TO_BARE_GOAL:g}×)", ""]

    pipe = load(out, "pipeline.json")
    if pipe:
        b = pipe["benchmarks"][0]
        stages = ["keys", "animate", "render", "blend", "flash", "text", "fade", "present"]
        lines += ["| whole frame pipeline | median µs | p90 µs | frames |", "|---|---:|---:|---:|",
                  f"| all stages (goal < {PIPELINE_GOAL_US:g} µs) | {b['median_us']:.1f}"
                  f"{'' if b['median_us'] < PIPELINE_GOAL_US else ' (missed)'} | {b['p90_us']:.1f} | {int(b['frames'])} |"]
        lines.append(f"| all stages before present | {b['before_present_us']:.1f} | | |")
        for s in stages:
            lines.append(f"| {s} | {b[s + '_us']:.1f} | | |")
        for name, label in (("pipeline_nearest.json", "upscale to the desktop nearest (SDL12COMPAT_SCALE_METHOD=nearest)"),
                            ("pipeline_xvfb.json", "on Xvfb (x11 driver)")):
            other = load(out, name)
            if other:
                n = other["benchmarks"][0]
                lines.append(f"| all stages, {label} | {n['median_us']:.1f} | {n['p90_us']:.1f} | {int(n['frames'])} |")
                lines.append(f"| present, {label} | {n['present_us']:.1f} | | |")
        lines.append("")

    runs = []
    for label, name in (("dummy video driver", "startup_dummy.txt"), ("Xvfb (x11 driver)", "startup_xvfb.txt")):
        path = os.path.join(out, name)
        if not os.path.exists(path):
            continue
        first, rss, one_update_per_frame = [], [], True
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3:
                    first.append(float(parts[1]))
                    rss.append(float(parts[2]) / 1024)
                if len(parts) >= 5:
                    one_update_per_frame &= parts[3] == parts[4]
        if first:
            runs.append((label, len(first), statistics.median(first), statistics.median(rss), one_update_per_frame))
    if runs:
        lines += ["| start-up, median of the runs | " + " | ".join(f"{r[0]} ({r[1]} runs)" for r in runs) + " | goal |",
                  "|---|" + "---:|" * len(runs) + "---:|",
                  "| exec to first presented frame | " + " | ".join(
                      f"{r[2]:.1f} ms{'' if r[2] < FIRST_FRAME_GOAL_MS else ' (missed)'}" for r in runs) +
                  f" | < {FIRST_FRAME_GOAL_MS:g} ms |",
                  "| peak resident memory, 10 s run | " + " | ".join(
                      f"{r[3]:.1f} MB{'' if r[3] < RSS_GOAL_MB else ' (missed)'}" for r in runs) +
                  f" | < {RSS_GOAL_MB:g} MB |",
                  "| one screen update per presented frame in every run | " + " | ".join(
                      "yes" if r[4] else "no" for r in runs) + " | |", ""]

    for size in native_sizes(out):
        d = os.path.join(out, "native", size)
        data = native_data(d)
        if data:
            lines += [f"### {size}", ""] + peer_tables(data)
        data = native_data(os.path.join(d, "nearest"), goals=False)
        if data:
            lines += [f"### {size}, ours with nearest texels, as SDL2 draws them", "",
                      "Not the intro's drawing (it filters at this size), so no goal: ours sampling as SDL2 "
                      "does, whose software renderer takes the nearest texel whatever it is asked; llvmpipe with "
                      "GL_NEAREST.", ""] + peer_tables(data)

    lines += goals_table(out)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
