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
# server runs at the same niceness). SCREEN (default 640x480) is the X
# screen's size: full screen enlarges the picture to fit it.
# Prints the CPU of one core in percent, the intervals between the intro's
# screen updates (SDL_UpdateRect), with DAMAGE=1 also between the changes
# the X server saw (bench/pacing_damage.py: what reaches the screen, wherever
# SDL puts it; the watcher's own polling adds load and noise), then how late
# the frame loop's sleeps woke up (and its waits for a frame's presentation
# moment, at sizes other than the classic one). ARGS (e.g. --native) go to the intro.
# FLASHES=1 also times every flash against its cue, as seen from outside: the
# audio goes to a file (about 10 MB a minute), and bench/pacing_flashes.py
# lines up when each flash was sent to the X server with when the sound
# device was given its cue (xm_render, beside EXE, gives the module's samples
# and cue times).
# LOAD=N keeps N spinning loops (niceness 0) running over the whole run; the
# load average is printed at its start and end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(readlink -f "${1:-$root/build/silent-orbit}")
seconds=${2:-25}
out=${3:-$(mktemp -d)}
mkdir -p "$out"

cc -O2 -shared -fPIC -o "$out/pacing_probe.so" "$root/bench/pacing_probe.c" -ldl

xvfb_pid="" intro_pid="" spinners=()
cleanup() {
    [ -n "$intro_pid" ] && kill "$intro_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    for p in "${spinners[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

audio=/dev/null
if [ -n "${FLASHES:-}" ]; then
    audio="$out/audio.raw"
    "$(dirname "$exe")/xm_render" "$root/data/skytune.xm" "$out/music.wav" >"$out/music.txt"
fi
for _ in $(seq "${LOAD:-0}"); do
    bash -c 'while :; do :; done' &
    spinners+=($!)
done
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) (${LOAD:-0} spinning loops on $(nproc) cores)"

nice -n "${NICE:-0}" Xvfb -displayfd 3 -screen 0 "${SCREEN:-640x480}x24" -nolisten tcp -noreset 3>"$out/display" 2>"$out/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.05; done
[ -s "$out/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$out/display")"

(cd "$out" && exec env PACING_PROBE_OUT="$out/updates.txt" LD_PRELOAD="$out/pacing_probe.so" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" nice -n "${NICE:-0}" "$exe" ${ARGS:-} >"$out/stdout" 2>"$out/stderr") &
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
: >"$out/damage.txt"
watcher=""
if [ -n "${DAMAGE:-}" ]; then
    /usr/bin/python3 "$root/bench/pacing_damage.py" "$seconds" "$out/damage.txt" &
    watcher=$!
fi
t0=$(now); c0=$(cpu_ticks)
sleep "$seconds"
t1=$(now); c1=$(cpu_ticks)
[ -z "$watcher" ] || wait "$watcher"
xdotool key --clearmodifiers Escape
for _ in $(seq 400); do kill -0 "$intro_pid" 2>/dev/null || break; sleep 0.05; done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
wait "$intro_pid" || { echo "the intro failed: $(cat "$out/stderr")" >&2; exit 1; }
intro_pid=""

python3 - "$out/updates.txt" "$out/damage.txt" "$t0" "$t1" "$c0" "$c1" "$(getconf CLK_TCK)" <<'PY'
import sys
path, damage_path, t0, t1, c0, c1, hz = sys.argv[1], sys.argv[2], *map(float, sys.argv[3:])
lines = [line.split() for line in open(path)] + [line.split() for line in open(damage_path)]
late = sorted(float(l[2]) for l in lines if l[0] == "s")
late_phase = sorted(float(l[2]) for l in lines if l[0] == "w")
def pct(v, p): return v[min(len(v) - 1, int(p / 100 * len(v)))]
def intervals(kind, what):
    inside = [float(l[1]) for l in lines if l[0] == kind and t0 <= float(l[1]) <= t1]
    if len(inside) < 2:
        return
    ms = sorted((b - a) * 1000 for a, b in zip(inside, inside[1:]))
    dev = sorted(abs(v - 50) for v in ms)
    print(f"  {what}: {len(ms)} intervals: p1 {pct(ms, 1):.2f} p50 {pct(ms, 50):.2f} "
          f"p99 {pct(ms, 99):.2f} max {ms[-1]:.2f} ms; |dev| p99 {pct(dev, 99):.2f} ms; "
          f"within 50±1 ms: {sum(d <= 1 for d in dev) / len(dev) * 100:.1f}%")
print(f"cpu {(c1 - c0) / hz / (t1 - t0) * 100:.1f}% of one core over {t1 - t0:.1f} s")
intervals("u", "SDL screen updates")
intervals("d", "X server damage")
if late:
    print(f"{len(late)} sleeps of the frame loop woke late by p50 {pct(late, 50):.3f} "
          f"p99 {pct(late, 99):.3f} max {late[-1]:.3f} ms")
if late_phase:
    print(f"{len(late_phase)} waits for the presentation phase woke late by p50 {pct(late_phase, 50):.3f} "
          f"p99 {pct(late_phase, 99):.3f} max {late_phase[-1]:.3f} ms")
PY

if [ -n "${FLASHES:-}" ]; then
    read -r -a cues < <(sed -n 's/^cues ([0-9]*)://p' "$out/music.txt")
    python3 "$root/bench/pacing_flashes.py" "$out/updates.txt" "$audio" "$out/music.wav" "${cues[@]}"
fi
