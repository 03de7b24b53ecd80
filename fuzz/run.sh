#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan, our libraries
# instrumented for coverage) and runs each for the given number of seconds,
# all at once. New inputs go to the build folder's corpus, crashes to its
# artifacts; the seeds of fuzz/corpus/<target>/ are read, never written.
#
#   fuzz/run.sh SECONDS [TARGET...]     e.g. fuzz/run.sh 600 imageloader_fuzz
# BUILD_DIR overrides the build folder (default build-fuzz in the tree).
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

# Coverage for our own libraries; the fuzzing-mode define lets the PNG
# decoder accept mutated checksums.
flags="-fsanitize=fuzzer-no-link -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DSILENT_FUZZ=ON -DSILENT_SANITIZE=ON -DSILENT_TESTS=OFF -DSILENT_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0}
# Our dependencies' own leaks, matched by their frames (hence the slow unwinder).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/suppressions/lsan.supp}
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  seeds="$root/fuzz/corpus/$t"
  mkdir -p "$seeds"
  # close_fd_mask=2 silences libpng's messages; libFuzzer and the sanitizers
  # keep their own copy of standard error for their reports.
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  "$build/fuzz/$t" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" "$seeds" \
    >"$build/$t.log" 2>&1 &
  pids+=($!)
  echo "$t: running for ${seconds}s, log $build/$t.log"
done

status=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then
    status=1
    echo "${targets[$i]}: FAILED, see $build/${targets[$i]}.log and $build/artifacts/${targets[$i]}/"
  fi
done
for t in "${targets[@]}"; do
  echo "== $t"
  grep -E '^(#[0-9]+.*(DONE|pulse)|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)' \
    "$build/$t.log" | tail -6 || true
  ls "$build/artifacts/$t" 2>/dev/null | sed 's/^/  artifact: /'
done
exit $status
