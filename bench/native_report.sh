#!/usr/bin/env bash
# The intro at its own resolution, size by size: the time to compose a frame
# (native_frame_bench, one thread and the most its cases run), the peak
# resident memory live (full screen on an Xvfb of that size) and recorded,
# and the recording's speed against real time. Prints a markdown table.
#
# usage: bench/native_report.sh [BUILD]      (default: build)
#        THREADS=4 SIZES="1920x1080 3840x2160" bench/native_report.sh build
#
# THREADS (default: the machine's cores) is passed to the program as
# --threads=N when it has that option; the live run and a second recording
# use it. SIZES (default "320x200 1280x800 1920x1080 3840x2160"),
# LIVE_SECONDS (default 5), RECORD_SECONDS (default 10) and RECORD_REPEATS
# (default 3: the median speed and the highest peak are shown) may be set.
# Peak memory is /usr/bin/time's maximum resident set size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
exe=$build/silent-orbit
bench=$build/bench/native_frame_bench
sizes=${SIZES:-"320x200 1280x800 1920x1080 3840x2160"}
threads=${THREADS:-$(nproc)}
live_seconds=${LIVE_SECONDS:-5}
record_seconds=${RECORD_SECONDS:-10}
record_repeats=${RECORD_REPEATS:-3}
for f in "$exe" "$bench"; do
    [ -x "$f" ] || { echo "no $f: build it first (cmake --build $build)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "native_report: needs Xvfb" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "native_report: needs /usr/bin/time (package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
source "$root/bench/xvfb.sh"

thread_option=""
if "$exe" --help | grep -q -- '--threads'; then
    thread_option="--threads=$threads"
fi

# Median ms per composed frame of each native_frame_bench case of WxH, as
# "THREADS MS" lines (THREADS 1 for a bench that takes no thread count).
render_times() {  # W H
    "$bench" --benchmark_filter="^BM_native_frame/$1/$2(/|\$)" --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR == 1 {for (i = 1; i <= NF; ++i) col[$i] = i; next}
                 $1 ~ /_median"?$/ {
                     t = ("\"threads\"" in col) ? $col["\"threads\""] : 1
                     if (t == "") t = 1
                     printf "%d %.2f\n", t, $col["real_time"]
                 }'
}

# Peak MB of the intro full screen at its own resolution for LIVE_SECONDS;
# SIGTERM ends it (with its fade), and time reports once it has.
live_peak() {  # WxH
    start_xvfb "$1" "$work"
    # shellcheck disable=SC2086
    DISPLAY="$xvfb_display" SDL_AUDIODRIVER=dummy /usr/bin/time -f '%M' -o "$work/live" \
        "$exe" --native $thread_option >/dev/null 2>&1 &
    local timer=$! intro=""
    sleep "$live_seconds"
    intro=$(pgrep -P "$timer" || true)
    [ -n "$intro" ] && kill -TERM "$intro" 2>/dev/null
    wait "$timer" 2>/dev/null || true
    stop_xvfb
    awk '{printf "%.0f", $1 / 1024}' "$work/live"
}

# "PEAK_MB SPEED" of RECORD_REPEATS recordings of RECORD_SECONDS at WxH,
# with more options: the highest peak, the median speed.
record_run() {  # WxH [options]
    local size=$1
    shift
    : >"$work/runs"
    for _ in $(seq "$record_repeats"); do
        rm -f "$work/r.mkv"
        /usr/bin/time -f 'peak %M' "$exe" --record "$work/r.mkv" --seconds "$record_seconds" \
            --resolution="$size" "$@" 2>&1 | grep -E 'real time|^peak' | tr '\n' ' ' >>"$work/runs"
        echo >>"$work/runs"
    done
    local peak speed
    peak=$(awk '{for (i = 1; i <= NF; ++i) if ($i == "peak") print $(i + 1)}' "$work/runs" | sort -g | tail -1)
    speed=$(awk '{for (i = 1; i <= NF; ++i) if ($i ~ /^\(/) print substr($i, 2, length($i) - 2)}' "$work/runs" |
        sort -g | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "?"}')
    awk -v p="${peak:-0}" -v s="$speed" 'BEGIN {printf "%.0f %s", p / 1024, s}'
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); THREADS=$threads${thread_option:+ ($thread_option)}"
if [ -n "$thread_option" ]; then
    echo "| size | compose, 1 thread | compose, N threads | live peak | recorded peak, 1 / N threads | recording, 1 / N threads |"
    echo "|---|---:|---:|---:|---:|---:|"
else
    echo "(this build has no --threads: one thread only)"
    echo "| size | compose, 1 thread | live peak | recorded peak | recording |"
    echo "|---|---:|---:|---:|---:|"
fi
for size in $sizes; do
    w=${size%x*}
    h=${size#*x}
    render_times "$w" "$h" >"$work/render"
    one=$(awk '$1 == 1 {print $2; exit}' "$work/render")
    most=$(sort -n "$work/render" | tail -1)
    live=$(live_peak "$size")
    read -r peak speed <<<"$(record_run "$size" ${thread_option:+--threads=1})"
    if [ -n "$thread_option" ]; then
        read -r peak_n speed_n <<<"$(record_run "$size" "$thread_option")"
        echo "| $size | ${one:-?} ms | ${most#* } ms (${most%% *}) | $live MB | $peak / $peak_n MB | ${speed}× / ${speed_n}× |"
    else
        echo "| $size | ${one:-?} ms | $live MB | $peak MB | ${speed}× |"
    fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
