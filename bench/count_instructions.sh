#!/usr/bin/env bash
# Instructions scene_render executes on each dumped frame, counted by
# callgrind: repeatable whatever the machine's load.
#
#   bench/count_instructions.sh [BUILD_DIR] [DUMP]
#
# Defaults: BUILD_DIR = build-perf, DUMP = BUILD_DIR/peer-results/scene_frames.bin
# (made by scene_dump when missing). The peer binary's start-up replays every
# dumped frame once through scene_render, in order; each call is counted on
# its own.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-perf}
dump=${2:-$build/peer-results/scene_frames.bin}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target scene_dump peer_sdl2 -j 6 >/dev/null
if [ ! -f "$dump" ]; then
  mkdir -p "$(dirname "$dump")"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/bench/peers/scene_dump" "$dump" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$work/cg" \
  --toggle-collect='scene_render(worldScene*)' --dump-after='scene_render(worldScene*)' \
  "$build/bench/peers/peer_sdl2" --dump="$dump" --alternations=1 --benchmark_filter=NONE >/dev/null 2>&1
# The harness draws each frame three times with no benchmark selected (the
# replay check, then the two pixel counts); the first calls are the frames in
# order (scene_dump's frames 0, 128, 256, ...).
parts=$(ls "$work" | grep -c '^cg\.[0-9]')
frames=$((parts / 3))
total=0
for k in $(seq 0 $((frames - 1))); do
  ir=$(awk '/^summary:/ {print $2; exit}' "$work/cg.$((k + 1))")
  echo "frame $((k * 128)): $ir instructions"
  total=$((total + ir))
done
echo "all $frames frames: $total instructions"
