#!/usr/bin/env bash
# --once ends by itself when the music's first pass is over (58.8 s of the
# module), with the quit fade and the statistics, exit status 0.
source "$(dirname "$0")/lib.sh"

start_display 320x200x24
(cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
    exec "$exe" --once >"$work/stdout" 2>"$work/stderr") &
intro_pid=$!
intro_window >/dev/null
started=$(date +%s.%N)
sleep 50
kill -0 "$intro_pid" 2>/dev/null || fail "ended before the first pass was over"
wait_intro 120  # generous: a loaded machine
ended=$(date +%s.%N)
[ "$intro_status" -eq 0 ] || fail "exit status $intro_status"
check_output

# What was played is the music's own clock: the first pass, the fade-out's
# 1.85 s and what the output had buffered, but no second pass.
bytes=$(stat -c %s "$work/audio.raw")
frames=$(frames_printed)
/usr/bin/python3 - "$bytes" "$started" "$ended" "$frames" <<'PY' || fail "not one pass"
import sys
played = int(sys.argv[1]) / (44100 * 4)
wall = float(sys.argv[3]) - float(sys.argv[2])
frames = int(sys.argv[4])
print(f"{played:.2f} s of music played, {wall:.1f} s from the window to the end, {frames} frames")
assert 58.7 < played < 58.8 + 1.85 + 3, f"{played:.2f} s of music"
assert frames > 20 * 50, f"{frames} frames"
PY
echo ok
