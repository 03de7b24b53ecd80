#!/usr/bin/env bash
# The presentation at each desktop size, on an X server (Xvfb) of that size:
# present_bench with SDL's stretch of a 320x200 mode (how the intro presented
# before it scaled for itself) and with the intro's own whole-factor
# enlargement, then the intro's first frame and peak memory at each size.
# Each sample is one present and the key poll after it, 50 ms apart as in
# the frame loop (SDL defers part of an update to the event pump).
# Prints a table and writes it to OUT/present_table.md.
#
#   bench/present_sweep.sh [BUILD_DIR] [OUT_DIR]
#
# PRESENT_SIZES (default "320x200 1024x768 1920x1080 3840x2160"), PRESENTS
# (per run, default 100), PRESENT_STARTUP_RUNS (default 3) and INTRO (the
# executable whose start-up is measured, default BUILD_DIR/silent-orbit, so
# that an older build can be compared) may be set.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-perf}
out=${2:-$build/peer-results}
sizes=${PRESENT_SIZES:-"320x200 1024x768 1920x1080 3840x2160"}
presents=${PRESENTS:-100}
runs=${PRESENT_STARTUP_RUNS:-3}
mkdir -p "$out"
command -v Xvfb >/dev/null || { echo "present_sweep: needs Xvfb" >&2; exit 1; }
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
source "$root/bench/xvfb.sh"

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target present_bench first_frame_probe silent-orbit -j"$(nproc)" >/dev/null
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)
intro=$(readlink -f "${INTRO:-$build/silent-orbit}")

# A server of its own per command.
on_xvfb() {  # size, then the command
    local size=$1 status
    shift
    start_xvfb "$size" "$work"
    status=0
    DISPLAY="$xvfb_display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@" || status=$?
    stop_xvfb
    return $status
}

for size in $sizes; do
    echo "== present at $size"
    on_xvfb "$size" "$build/bench/present_bench" --stretch --presents="$presents" \
        --benchmark_out="$out/present_stretch_$size.json" --benchmark_out_format=json >/dev/null
    on_xvfb "$size" "$build/bench/present_bench" --presents="$presents" \
        --benchmark_out="$out/present_own_$size.json" --benchmark_out_format=json >/dev/null
    : >"$out/present_startup_$size.txt"
    for i in $(seq "$runs"); do
        (cd "$work" && on_xvfb "$size" /usr/bin/time -v -o "$work/time.txt" \
            timeout -s INT -k 5 6 env LD_PRELOAD="$build/bench/peers/libfirst_frame_probe.so" \
            bash -c 'FIRST_FRAME_T0=$EPOCHREALTIME exec "$0"' "$intro" >"$work/intro.log" 2>&1) || true
        first=$(awk '/^first_frame_ms/ {print $2; exit}' "$work/intro.log")
        rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
        echo "${first:-nan} ${rss:-nan}" >>"$out/present_startup_$size.txt"
    done
done

python3 - "$out" $sizes <<'PY' | tee "$out/present_table.md"
import json, statistics, sys
out, sizes = sys.argv[1], sys.argv[2:]
goal = {"1024x768": "≤ 1 ms", "1920x1080": "≤ 1 ms", "3840x2160": "≤ 2 ms"}
def counters(path):
    b = json.load(open(path))["benchmarks"][0]
    return (b["median_us"] / 1000, b["p10_us"] / 1000, int(b["scale"]), b["poll_median_us"] / 1000,
            b.get("shown_median_us", float("nan")) / 1000)
print("| desktop | present + poll, SDL stretch (before): median (p10) ms | present + poll, now: median (p10) ms | of which poll (median) ms | until drawn by the server, now (median) ms | scale | goal | first frame ms (median) | peak RSS MB (median) |")
print("|---|---:|---:|---:|---:|---:|---|---:|---:|")
for size in sizes:
    sm, sp, _, _, _ = counters(f"{out}/present_stretch_{size}.json")
    om, op, scale, poll, shown = counters(f"{out}/present_own_{size}.json")
    runs = [l.split() for l in open(f"{out}/present_startup_{size}.txt") if l.strip()]
    first = statistics.median(float(r[0]) for r in runs)
    rss = statistics.median(float(r[1]) for r in runs) / 1024
    print(f"| {size} | {sm:.2f} ({sp:.2f}) | {om:.2f} ({op:.2f}) | {poll:.2f} | {shown:.2f} | {scale} | {goal.get(size, '')} | {first:.0f} | {rss:.1f} |")
PY
