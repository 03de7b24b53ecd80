#!/usr/bin/env bash
# Measures our renderer against SDL2's software renderer and Mesa's llvmpipe,
# on the classic 320x200 frame and at native screen sizes, the whole frame
# pipeline, and the intro's start-up time and peak memory. Writes the tables
# to OUT/table.md, ending with the goals' verdicts, and the pictures
# (frame_stages.png, peer_frames.png) to OUT.
#
#   bench/run_peers.sh [BUILD_DIR] [OUT_DIR]
#
# Defaults: BUILD_DIR = build-perf (Release), OUT_DIR = BUILD_DIR/peer-results.
# ALTERNATIONS (frames per renderer and dumped frame at 320x200, default 300)
# and STARTUP_RUNS (default 5) may be set in the environment; COPY_PICTURES=1
# copies the pictures over bench/*.png once the whole run has succeeded.
# BUSY (default 1) repeats the 320x200 peers with every core kept busy by
# one spinning process per core, stopped however the script ends; BUSY=0
# leaves that out.
# NATIVE_SIZES (screen sizes, default "1920x1080 3840x2160"; empty: none) are
# measured after all of the 320x200 work, with NATIVE_ALTERNATIONS (default
# 30) pairs per frame after 3 warm-up pairs, llvmpipe on one thread and on
# THREADS (default: the cores, at most 8), ours on THREADS where it can; then
# again from a dump drawn with nearest texels, the sampling SDL2 uses there
# (NEAREST=0 leaves that out). A native dump (up to 240 MB at 3840x2160) is
# removed after its runs unless KEEP_DUMPS=1.
# JOBS (default: the cores) is the build's parallelism.
# PLOT_FONT names the font file of the plot's text (default DejaVu Sans of
# fonts-dejavu-core; ImageMagick's own default font may not be installed).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-perf}")
out=$(realpath -m "${2:-$build/peer-results}")
alternations=${ALTERNATIONS:-300}
runs=${STARTUP_RUNS:-5}
native_sizes=${NATIVE_SIZES-1920x1080 3840x2160}
native_alternations=${NATIVE_ALTERNATIONS:-30}
threads=${THREADS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
busy=${BUSY:-1}
nearest=${NEAREST:-1}
mkdir -p "$out/pictures"

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(scene_dump frame_pipeline_bench first_frame_probe silent-orbit raster_bench)
grep -q '^SDL2_FOUND:INTERNAL=1' "$build/CMakeCache.txt" && targets+=(peer_sdl2)
grep -q '^PEER_EGL_FOUND:INTERNAL=1' "$build/CMakeCache.txt" && targets+=(peer_llvmpipe)
cmake --build "$build" --target "${targets[@]}" -j"${JOBS:-$(nproc)}" >/dev/null

bin=$build/bench/peers
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
nproc >"$out/cores.txt"
: >"$out/load.txt"
: >"$out/cpu.txt"
note_load() {  # label: the machine's load as a run starts
  echo "$1: $(uptime)" >>"$out/load.txt"
}
cpu_ticks() {  # all cores' time and their idle time so far, in clock ticks
  awk '/^cpu / { print $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9, $5 + $6 }' /proc/stat
}
# label, command: runs a peer binary, noting the load as it starts and the
# share of all cores' time that was busy while it ran (the load average
# lags by a minute; this does not).
peer_run() {
  local label=$1 t0 i0 t1 i1
  shift
  note_load "$label"
  read -r t0 i0 < <(cpu_ticks)
  "$@"
  read -r t1 i1 < <(cpu_ticks)
  echo "$label: $(( t1 > t0 ? 100 * ((t1 - t0) - (i1 - i0)) / (t1 - t0) : 0 ))" >>"$out/cpu.txt"
}

# The spinners of the busy runs: one per core, at the script's own priority
# and unpinned, as the harness is. Each also ends when the script is gone,
# should it be killed before its trap can run.
spinners=()
start_spinners() {
  local i
  for i in $(seq "$(nproc)"); do
    sh -c 'while kill -0 "$1" 2>/dev/null; do i=0; while [ $i -lt 100000 ]; do i=$((i + 1)); done; done' \
      spinner "$$" &
    spinners+=("$!")
  done
}
stop_spinners() {
  [ ${#spinners[@]} -eq 0 ] && return 0
  kill "${spinners[@]}" 2>/dev/null || true
  wait "${spinners[@]}" 2>/dev/null || true
  spinners=()
}
trap stop_spinners EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

echo "== dumping the scene"
"$bin/scene_dump" "$out/scene_frames.bin"

# The 320x200 peers, into folder $1, the load noted with label prefix $2.
classic_peers() {
  local dir=$1 when=$2
  shift 2
  local common=(--dump="$out/scene_frames.bin" --alternations="$alternations" --benchmark_out_format=json "$@")
  mkdir -p "$dir"
  if [ -x "$bin/peer_sdl2" ]; then
    echo "== ${when}SDL2 software renderer"
    peer_run "${when}320x200 SDL2" "$bin/peer_sdl2" "${common[@]}" --benchmark_out="$dir/sdl2.json"
  fi
  if [ -x "$bin/peer_llvmpipe" ]; then
    echo "== ${when}llvmpipe, all threads"
    peer_run "${when}320x200 llvmpipe all threads" env -u LP_NUM_THREADS "$bin/peer_llvmpipe" "${common[@]}" \
      --benchmark_out="$dir/llvmpipe_mt.json"
    echo "== ${when}llvmpipe, LP_NUM_THREADS=0"
    peer_run "${when}320x200 llvmpipe LP_NUM_THREADS=0" env LP_NUM_THREADS=0 "$bin/peer_llvmpipe" "${common[@]}" \
      --benchmark_out="$dir/llvmpipe_st.json"
  fi
}
export EGL_PLATFORM=surfaceless GALLIUM_DRIVER=llvmpipe
classic_peers "$out" "" --pictures="$out/pictures"
rm -rf "$out/busy"
if [ "$busy" = 1 ]; then
  start_spinners
  echo "${#spinners[@]}" >"$out/spinners.txt"
  classic_peers "$out/busy" "every core busy, "
  stop_spinners
fi

# The fillers on the polygons the intro draws (the dump's), split by a fit
# over sizes, beside the bare load/store loops.
echo "== span fillers on the intro's polygons"
SCENE_DUMP="$out/scene_frames.bin" "$build/bench/raster_bench" --benchmark_filter='^(intro|bare_|run/)' \
  --benchmark_out="$out/raster.json" --benchmark_out_format=json >/dev/null

# One frame as each renderer drew it, side by side: ours, SDL2, llvmpipe
# (magenta: pixels left untouched).
pics=$out/pictures
if [ -f "$pics/ours_640.ppm" ] && [ -f "$pics/sdl2_640.ppm" ] && [ -f "$pics/llvmpipe_640.ppm" ]; then
  convert "$pics/ours_640.ppm" "$pics/sdl2_640.ppm" "$pics/llvmpipe_640.ppm" +append "$out/peer_frames.png"
fi

echo "== whole frame pipeline"
"$bin/frame_pipeline_bench" --stages_csv="$out/stages.csv" \
  --benchmark_out="$out/pipeline.json" --benchmark_out_format=json
export PLOT_FONT=${PLOT_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
python3 "$root/bench/peers/plot_stages.py" "$out/stages.csv" "$out/frame_stages.png"
# The same with the display library's upscale to the desktop set to nearest
# (its default is linear filtering).
SDL12COMPAT_SCALE_METHOD=nearest "$bin/frame_pipeline_bench" \
  --benchmark_out="$out/pipeline_nearest.json" --benchmark_out_format=json

# Start-up: the probe prints the time from the exec below to the first
# SDL_UpdateRect; GNU time gives the peak resident set of a 10 s run, which
# SIGINT ends (SDL turns it into a quit: the intro fades out and exits).
# The runs go on the dummy video driver, and again on an X server (Xvfb)
# when there is one, for comparison.
startup_runs() {  # label, then the command that runs the rest under its display
  local label=$1 i first rss updates frames
  shift
  echo "== start-up and peak memory, $label ($runs runs of 10 s)"
  : >"$out/startup_$label.txt"
  for i in $(seq "$runs"); do
    (cd "$work" && "$@" /usr/bin/time -v -o "$out/time_${label}_$i.txt" \
       timeout -s INT -k 5 10 env LD_PRELOAD="$bin/libfirst_frame_probe.so" \
       bash -c 'FIRST_FRAME_T0=$EPOCHREALTIME exec "$0"' "$build/silent-orbit" \
       >"$out/intro_${label}_$i.log" 2>&1) || true
    first=$(awk '/^first_frame_ms/ {print $2; exit}' "$out/intro_${label}_$i.log")
    rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$out/time_${label}_$i.txt")
    # The probe counts screen updates; one per presented frame shows that
    # the first update it timed was the first frame.
    updates=$(awk '/^screen_updates/ {print $2}' "$out/intro_${label}_$i.log")
    frames=$(awk '/frames rendered:/ {print $3}' "$out/intro_${label}_$i.log")
    echo "run $i: first frame ${first:-?} ms, peak RSS ${rss:-?} kB, ${updates:-?} screen updates for ${frames:-?} frames"
    echo "$i ${first:-nan} ${rss:-nan} ${updates:-nan} ${frames:-nan}" >>"$out/startup_$label.txt"
  done
}
work=$(mktemp -d)
startup_runs dummy env
if command -v xvfb-run >/dev/null; then
  startup_runs xvfb xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env SDL_VIDEODRIVER=x11
  echo "== whole frame pipeline on Xvfb"
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env SDL_VIDEODRIVER=x11 "$bin/frame_pipeline_bench" \
    --benchmark_out="$out/pipeline_xvfb.json" --benchmark_out_format=json
fi
rmdir "$work" 2>/dev/null || true

# The presentation at each desktop size (its own script and table).
present_sweep() {
  command -v Xvfb >/dev/null || return 0
  echo "== presentation at each desktop size"
  "$root/bench/present_sweep.sh" "$build" "$out"
}
present_sweep

# Native sizes: the scene as the intro draws it on a screen of that size,
# replayed by ours and the peers at its frame size (the picture without the
# bars). One thread means llvmpipe's LP_NUM_THREADS=0 (no threads of its
# own, as at 320x200); SDL2's software renderer has no threads.
# The same from a dump drawn with nearest texels: SDL2's software renderer
# samples nearest whatever its textures' scale mode, so this is ours doing
# the work per pixel it does; llvmpipe samples nearest there too.
rm -rf "$out/native"
native_peers() {  # size, folder, dump, label
  local size=$1 dir=$2 dump=$3 label=$4
  local native=(--dump="$dump" --alternations="$native_alternations" --warm-up=3
                --pictures="$dir/pictures" --picture-frame=640 --benchmark_out_format=json)
  if [ -x "$bin/peer_sdl2" ]; then
    echo "== $size$label: SDL2 software renderer"
    peer_run "$size$label SDL2" "$bin/peer_sdl2" "${native[@]}" --benchmark_out="$dir/sdl2.json"
  fi
  if [ -x "$bin/peer_llvmpipe" ]; then
    echo "== $size$label: llvmpipe, LP_NUM_THREADS=0"
    peer_run "$size$label llvmpipe LP_NUM_THREADS=0" env LP_NUM_THREADS=0 "$bin/peer_llvmpipe" "${native[@]}" \
      --benchmark_out="$dir/llvmpipe_st.json"
    echo "== $size$label: llvmpipe, LP_NUM_THREADS=$threads, ours on $threads threads"
    peer_run "$size$label llvmpipe LP_NUM_THREADS=$threads" env LP_NUM_THREADS="$threads" "$bin/peer_llvmpipe" \
      "${native[@]}" --threads="$threads" --benchmark_out="$dir/llvmpipe_threads.json"
  fi
}
for size in $native_sizes; do
  dir=$out/native/$size
  mkdir -p "$dir/pictures"
  echo "$threads" >"$dir/threads.txt"
  echo "== $size: dumping the scene"
  "$bin/scene_dump" --resolution="$size" "$dir/scene_frames.bin" >"$dir/scene_dump.log"
  native_peers "$size" "$dir" "$dir/scene_frames.bin" ""
  [ "${KEEP_DUMPS:-0}" = 1 ] || rm -f "$dir/scene_frames.bin"
  if [ "$nearest" = 1 ]; then
    mkdir -p "$dir/nearest/pictures"
    echo "== $size, nearest texels: dumping the scene"
    "$bin/scene_dump" --resolution="$size" --nearest "$dir/nearest/scene_frames.bin" >"$dir/nearest/scene_dump.log"
    native_peers "$size" "$dir/nearest" "$dir/nearest/scene_frames.bin" " nearest"
    [ "${KEEP_DUMPS:-0}" = 1 ] || rm -f "$dir/nearest/scene_frames.bin"
  fi
  # A piece of frame 640 (the planet's edge and the ring) as each drew it.
  pics=$dir/pictures
  if [ -f "$pics/ours_640.ppm" ] && [ -f "$pics/sdl2_640.ppm" ] && [ -f "$pics/llvmpipe_640.ppm" ]; then
    w=${size%x*} h=${size#*x}
    crop=$((w / 8))x$((h * 4 / 27))+$((w * 13 / 32))+$((h / 8))
    convert "$pics/ours_640.ppm" "$pics/sdl2_640.ppm" "$pics/llvmpipe_640.ppm" -crop "$crop" +repage +append \
      "$out/peer_frames_$size.png"
  fi
done

python3 "$root/bench/peers/summarise.py" "$out" | tee "$out/table.md"

if [ "${COPY_PICTURES:-0}" = 1 ]; then
  for p in peer_frames.png frame_stages.png peer_frames_3840x2160.png; do
    [ -f "$out/$p" ] && cp "$out/$p" "$root/bench/$p"
  done
  echo "pictures copied into bench/"
fi
