#!/usr/bin/env bash
# A run of several seconds: the frame count matches 20 frames per second plus
# the 37 frames of the fade-out, and the music is heard and fades out.
source "$(dirname "$0")/lib.sh"
tools="$(dirname "$0")/e2e_tools.py"

start_display 320x200x24
start_intro
intro_window >/dev/null
started=$(date +%s.%N)
sleep 8
pressed=$(date +%s.%N)
quit_and_check

frames=$(frames_printed)
read -r low high < <(/usr/bin/python3 -c "
t = $pressed - $started
expected = 20 * t + 37
print(int(expected * 0.9), int(expected * 1.1) + 1)")
echo "frames: $frames, expected $low..$high"
[ "$frames" -ge "$low" ] && [ "$frames" -le "$high" ] || fail "frame count $frames"

[ -s "$work/audio.raw" ] || fail "no audio written"
levels=($(/usr/bin/python3 "$tools" audio "$work/audio.raw" 0.25))
echo "audio levels (dBFS per 0.25 s): ${levels[*]}"
/usr/bin/python3 - "${levels[@]}" <<'PY' || fail "audio check"
import sys
levels = [float(v) for v in sys.argv[1:]]
assert len(levels) >= 12, "too little audio"
loud = max(levels)
assert loud > -30, f"silent: loudest window {loud} dBFS"
# The fade-out takes the last 1.85 s; compare its end with the seconds before.
before = sum(levels[-14:-8]) / 6
end = sum(levels[-2:]) / 2
assert end < before - 3, f"no fade: {before:.1f} dBFS before, {end:.1f} at the end"
PY
echo ok
