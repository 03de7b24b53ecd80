#!/usr/bin/env bash
# --mute opens no sound device, yet the music's cues flash the screen on
# their times.
source "$(dirname "$0")/lib.sh"
tools="$(dirname "$0")/e2e_tools.py"

start_display 320x200x24
(cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
    exec "$exe" --mute >"$work/stdout" 2>"$work/stderr") &
intro_pid=$!
intro_window >/dev/null
# The module's first cues come 4.898, 6.531, 9.796 and 13.061 s into it.
{ read -r -a onsets; read -r grabs; } < <(/usr/bin/python3 "$tools" flashes 15)
echo "flashes begin at ${onsets[*]} s after the window appeared ($grabs grabs)"
quit_and_check
[ ! -e "$work/audio.raw" ] || fail "an audio device was opened"

/usr/bin/python3 - "$grabs" "${onsets[@]}" <<'PY' || fail "flash times"
import sys
grabs, seen = int(sys.argv[1]), [float(v) for v in sys.argv[2:]]
assert grabs > 150, f"only {grabs} grabs in 15 s"
cues = [4.898, 6.531, 9.796, 13.061]
assert seen, "no flash"
# The music starts about when the window is found (finding it takes a
# moment); a machine under load may shift it further, but every cue alike.
offset = seen[0] - cues[0]
assert -1.0 < offset < 2.0, f"first flash at {seen[0]} s"
expected = [c for c in cues if c + offset < 15 - 0.3]
assert len(seen) == len(expected), f"{len(seen)} flashes for {len(expected)} cues"
for cue, at in zip(expected, seen):
    assert abs(at - offset - cue) < 0.25, f"flash at {at} s for the cue at {cue} s (offset {offset:.3f})"
print(f"{len(seen)} flashes, each within 0.25 s of its cue (offset {offset:.3f} s)")
PY
echo ok
