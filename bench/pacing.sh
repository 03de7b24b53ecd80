#!/usr/bin/env bash
# Measures how the running intro paces its frames and how much CPU it takes:
# the intro runs under its own Xvfb with the disk audio driver (into
# /dev/null), a preloaded probe notes the time of every screen update, and
# the process's CPU time is read from /proc over the measured stretch.
#
#   bench/pacing.sh [EXE] [SECONDS] [OUT_DIR]
#
# Defaults: EXE = build/silent-orbit, SECONDS = 25, OUT_DIR = a temporary
# folder. NICE (e.g. -10, as root) runs the intro at that niceness, which
# keeps a loaded machine's other work from delaying its wake-ups (the X
# server runs at the same niceness).
# Prints the CPU of one core in percent and the frame intervals, then how
# late the frame loop's sleeps woke up.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(readlink -f "${1:-$root/build/silent-orbit}")
seconds=${2:-25}
out=${3:-$(mktemp -d)}
mkdir -p "$out"

cc -O2 -shared -fPIC -o "$out/pacing_probe.so" "$root/bench/pacing_probe.c" -ldl

xvfb_pid="" intro_pid=""
cleanup() {
    [ -n "$intro_pid" ] && kill "$intro_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

nice -n "${NICE:-0}" Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.05; done
[ -s "$out/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$out/display")"

(cd "$out" && exec env PACING_PROBE_OUT="$out/updates.txt" LD_PRELOAD="$out/pacing_probe.so" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null nice -n "${NICE:-0}" "$exe" >"$out/stdout" 2>"$out/stderr") &
intro_pid=$!

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$intro_pid/stat"; }
now() { python3 -c 'import time; print(time.monotonic())'; }

window=""
for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --pid "$intro_pid" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.05
done
[ -n "$window" ] || { echo "no window appeared" >&2; exit 1; }

sleep 5  # past the start-up and the fade-in
t0=$(now); c0=$(cpu_ticks)
sleep "$seconds"
t1=$(now); c1=$(cpu_ticks)
xdotool key --clearmodifiers Escape
for _ in $(seq 400); do kill -0 "$intro_pid" 2>/dev/null || break; sleep 0.05; done
wait "$intro_pid" || { echo "the intro failed: $(cat "$out/stderr")" >&2; exit 1; }
intro_pid=""

python3 - "$out/updates.txt" "$t0" "$t1" "$c0" "$c1" "$(getconf CLK_TCK)" <<'PY'
import sys
path, t0, t1, c0, c1, hz = sys.argv[1], *map(float, sys.argv[2:])
lines = [line.split() for line in open(path)]
times = [float(l[1]) for l in lines if l[0] == "u"]
late = sorted(float(l[2]) for l in lines if l[0] == "s")
inside = [t for t in times if t0 <= t <= t1]
ms = sorted((b - a) * 1000 for a, b in zip(inside, inside[1:]))
dev = sorted(abs(v - 50) for v in ms)
def pct(v, p): return v[min(len(v) - 1, int(p / 100 * len(v)))]
cpu = (c1 - c0) / hz / (t1 - t0) * 100
print(f"cpu {cpu:.1f}% of one core over {t1 - t0:.1f} s; {len(ms)} intervals: "
      f"p1 {pct(ms, 1):.2f} p50 {pct(ms, 50):.2f} p99 {pct(ms, 99):.2f} max {ms[-1]:.2f} ms; "
      f"|dev| p99 {pct(dev, 99):.2f} ms; within 50±1 ms: {sum(d <= 1 for d in dev) / len(dev) * 100:.1f}%")
if late:
    print(f"{len(late)} sleeps of the frame loop woke late by p50 {pct(late, 50):.3f} "
          f"p99 {pct(late, 99):.3f} max {late[-1]:.3f} ms")
PY
