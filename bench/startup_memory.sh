#!/usr/bin/env bash
# What a run with no arguments costs before and while it plays, for one or
# more builds of the intro: the shared objects it loads, the dynamic
# loader's time for `--version`, and on an Xvfb of each desktop size the
# time to the first frame (the start-up probe, when built) and the resident
# memory after SECONDS seconds (/proc/PID/status: peak, and the part that is
# mapped files).
#
#   bench/startup_memory.sh EXE [EXE...]
#
# SIZES (default "320x200 3840x2160"), RUNS (per build and size, default 5,
# medians shown), SECONDS_RUN (default 4) and PROBE (default
# build/bench/peers/libfirst_frame_probe.so) may be set.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sizes=${SIZES:-"320x200 3840x2160"}
runs=${RUNS:-5}
seconds=${SECONDS_RUN:-4}
probe=${PROBE:-$root/build/bench/peers/libfirst_frame_probe.so}
[ $# -ge 1 ] || { echo "usage: $0 EXE [EXE...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "startup_memory: needs Xvfb" >&2; exit 1; }
[ -f "$probe" ] || probe=""
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
source "$root/bench/xvfb.sh"

median() { sort -g | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "nan"}'; }

# The loader's own figure: "total startup time in dynamic loader: N cycles".
loader_cycles() {
    LD_DEBUG=statistics SDL_AUDIODRIVER=dummy "$1" --version 2>&1 >/dev/null |
        awk '/total startup time in dynamic loader/ {print $(NF - 1); exit}'
}

# One run on an Xvfb of its own: first frame ms, VmHWM kB, RssFile kB.
one_run() {  # exe size
    local exe=$1 size=$2 pid first hwm file
    start_xvfb "$size" "$work"
    # env and bash exec in turn, so $! is the intro's own process.
    env DISPLAY="$xvfb_display" SDL_AUDIODRIVER=dummy ${probe:+LD_PRELOAD=$probe} \
        bash -c 'cd "$1" && FIRST_FRAME_T0=$EPOCHREALTIME exec "$0"' "$exe" "$work" >/dev/null 2>"$work/err" &
    pid=$!
    sleep "$seconds"
    hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo nan)
    file=$(awk '/^RssFile/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo nan)
    # SIGTERM, not SIGINT: a background job ignores the latter. SDL makes
    # it a quit, which fades out first.
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    stop_xvfb
    first=$(awk '/^first_frame_ms/ {print $2; exit}' "$work/err")
    echo "${first:-nan} ${hwm:-nan} ${file:-nan}"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %8s %14s %10s %16s %12s %12s\n' build objects "loader Mcycles" desktop "first frame ms" "VmHWM MB" "RssFile MB"
for exe in "$@"; do
    exe=$(readlink -f "$exe")
    name=$exe
    [ ${#name} -le 44 ] || name=...${name: -41}
    objects=$(ldd "$exe" | wc -l)
    cycles=$(for _ in $(seq "$runs"); do loader_cycles "$exe"; done | median)
    for size in $sizes; do
        : >"$work/runs"
        for _ in $(seq "$runs"); do one_run "$exe" "$size" >>"$work/runs"; done
        first=$(cut -d' ' -f1 "$work/runs" | median)
        hwm=$(cut -d' ' -f2 "$work/runs" | median)
        file=$(cut -d' ' -f3 "$work/runs" | median)
        awk -v e="$name" -v o="$objects" -v c="$cycles" -v s="$size" -v f="$first" -v h="$hwm" -v r="$file" \
            'BEGIN {printf "%-44s %8s %14.2f %10s %16s %12.1f %12.1f\n", e, o, c / 1e6, s, f, h / 1024, r / 1024}'
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
