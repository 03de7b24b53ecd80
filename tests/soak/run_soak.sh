#!/usr/bin/env bash
# Long runs, not part of CI: a soak of the real intro under Xvfb with sound to
# the disk audio driver, and a memcheck run whose exit status is the
# script's (errors or definite leaks of our code fail it; our dependencies'
# own leaks are suppressed by tests/suppressions/memcheck.supp).
#   tests/soak/run_soak.sh EXE [SOAK_SECONDS] [MEMCHECK_SECONDS]
set -euo pipefail
exe=$(readlink -f "$1")
soak=${2:-600}
memcheck=${3:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 320x200x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null

rss_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }

# Presses Escape and waits for the intro to end; its exit status goes to
# $ended.
ended=0
quit_and_wait() {
    xdotool key Escape
    set +e
    wait "$1"
    ended=$?
    set -e
}

cd "$work"
"$exe" >"$work/soak.out" 2>&1 &
pid=$!
# The first reading is taken after a minute, or at the end of a shorter run.
first=$((soak < 60 ? soak : 60))
sleep "$first"
rss_1=$(rss_kb "$pid")
sleep $((soak - first))
rss_end=$(rss_kb "$pid")
quit_and_wait "$pid"
status=$ended
echo "soak: ${soak} s, exit status $status, peak RSS after ${first} s: ${rss_1} kB, at the end: ${rss_end} kB"
grep -E 'frames rendered|ticks-per-frame' "$work/soak.out" || true

# The replaced allocation operators pair malloc with delete on purpose, so
# memcheck's mismatch report is off.
valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite \
    --show-mismatched-frees=no --num-callers=30 \
    --suppressions="$root/tests/suppressions/memcheck.supp" \
    --error-exitcode=3 --log-file="$work/memcheck.log" "$exe" >"$work/mc.out" 2>&1 &
pid=$!
sleep "$memcheck"
quit_and_wait "$pid"
mc_status=$ended
echo "memcheck: ${memcheck} s, exit status $mc_status (3 means errors)"
grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|suppressed:' "$work/memcheck.log" || true
cp "$work/memcheck.log" "${SOAK_LOG:-/tmp/silent-orbit-memcheck.log}"
echo "memcheck log: ${SOAK_LOG:-/tmp/silent-orbit-memcheck.log}"
grep -E 'frames rendered' "$work/mc.out" || true
[ "$status" -eq 0 ] && [ "$mc_status" -eq 0 ]
