#!/usr/bin/env bash
# Speed of `silent-orbit --record` against real time: the default recording
# (the music's first pass and the quit fade, 1280x800) in each container, a
# 320x200 one, and PNG frames with a WAV at both sizes. Each case runs
# REPEATS times; the best and the median run are shown.
#
# usage: bench/record_speed.sh [BUILD]      (default: build)
#        REPEATS=5 SECONDS_ARG=--seconds=20 bench/record_speed.sh build
set -euo pipefail

build=${1:-build}
exe="$build/silent-orbit"
[ -x "$exe" ] || { echo "no $exe: build it first (cmake --build $build --target silent-orbit)" >&2; exit 1; }
repeats=${REPEATS:-3}
length=${SECONDS_ARG:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cases=(
  "1280x800 H.264+FLAC .mkv|a.mkv|"
  "1280x800 H.264+AAC .mp4|a.mp4|"
  "1280x800 VP9+Opus .webm|a.webm|"
  "320x200 H.264+FLAC .mkv|b.mkv|--scale=1"
  "1280x800 PNG+WAV|frames4/|"
  "320x200 PNG+WAV|frames1/|--scale=1"
)

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %10s %10s %12s\n' case best median "output"
for c in "${cases[@]}"; do
  IFS='|' read -r name target extra <<<"$c"
  speeds=()
  for _ in $(seq "$repeats"); do
    rm -rf "${out:?}/$target"
    # shellcheck disable=SC2086
    line=$("$exe" --record "$out/$target" $extra $length 2>/dev/null | tail -1)
    speed=$(sed -n 's/.*(\([0-9.]*\)x real time)$/\1/p' <<<"$line")
    [ -n "$speed" ] || { echo "$name: $line" >&2; exit 1; }
    speeds+=("$speed")
  done
  sorted=$(printf '%s\n' "${speeds[@]}" | sort -g)
  best=$(tail -1 <<<"$sorted")
  median=$(sed -n "$(( (repeats + 1) / 2 ))p" <<<"$sorted")
  size=$(du -sh "$out/$target" | cut -f1)
  printf '%-28s %9sx %9sx %12s\n' "$name" "$best" "$median" "$size"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
