#!/usr/bin/python3
"""pacing_flashes.py UPDATES AUDIO MUSIC_WAV CUE_SECONDS...: how late each
flash reached the X server after its cue was heard.

UPDATES is the pacing probe's file ("u SECONDS WHITE" per screen update, "a
SECONDS FRAMES" per buffer the disk audio driver wrote), AUDIO the driver's
file (44100 Hz stereo 16-bit), MUSIC_WAV the module rendered by xm_render and
CUE_SECONDS its cue times. The music is found in AUDIO by its first sound; a
cue's sample is heard when the device is given its buffer plus its place in
the buffer (the device plays a buffer from the moment it takes it). A flash
is an update whose first band turns white."""
import array
import statistics
import sys

RATE = 44100


def frames(path, skip):
    data = array.array("h")
    with open(path, "rb") as f:
        f.read(skip)
        data.frombytes(f.read())
    if sys.byteorder != "little":
        data.byteswap()
    return data


def first_sound(samples):
    for i, v in enumerate(samples):
        if v:
            return i // 2
    raise SystemExit("no sound")


updates_path, audio_path, wav_path = sys.argv[1:4]
cues = [float(c) for c in sys.argv[4:]]
lines = [line.split() for line in open(updates_path)]
updates = [(float(l[1]), int(l[2])) for l in lines if l[0] == "u" and len(l) > 2]
writes = [(float(l[1]), int(l[2])) for l in lines if l[0] == "a"]
if not writes:
    raise SystemExit("no audio writes were seen")

heard = frames(audio_path, 0)
music = frames(wav_path, 44)
offset = first_sound(heard) - first_sound(music)
start = max(0, -offset)
check = range(2 * start, min(len(music), len(heard) - 2 * offset, 2 * (start + 10 * RATE)))
if any(heard[i + 2 * offset] != music[i] for i in check):
    raise SystemExit("the audio written is not the module's: cannot place the cues")

# Each write's first frame in the file.
starts, at = [], 0
for _, n in writes:
    starts.append(at)
    at += n


def heard_at(frame):
    for (t, n), s in zip(writes, starts):
        if s <= frame < s + n:
            return t + (frame - s) / RATE
    return None


onsets = [t for (t, w), (_, before) in zip(updates[1:], updates) if w == 1 and before != 1]
late, missed = [], 0
for c in cues:
    t = heard_at(round(c * RATE) + offset)
    if t is None or t > updates[-1][0] - 2.0:
        continue  # not played, or in the fade-out, which is not white
    near = [o for o in onsets if t - 0.2 <= o <= t + 0.5]
    if near:
        late.append((near[0] - t) * 1000)
    else:
        missed += 1
if not late:
    raise SystemExit("no flash was matched to a cue")
print(f"{len(late)} flashes after their cue: min {min(late):.1f} median {statistics.median(late):.1f} "
      f"max {max(late):.1f} ms; within 50 ms: {sum(v <= 50 for v in late)} of {len(late)}; "
      f"cues without a flash: {missed}")
print("  each (ms):", " ".join(f"{v:.1f}" for v in late))
