#!/usr/bin/env bash
# Installs the Debian packages a task needs, if any is missing. Runs as root
# or through sudo.
#
# Usage: install_deps.sh [SET...]   (no SET: every set)
#   run      build and run the intro (make run)
#   package  run + what builds the .deb (make package)
#   web      run + the browser build (make web)
#   test     package + web + the tests, sanitizer builds, validators, fuzzing,
#            soak and the page tests (make test, fuzz/run.sh, tests/soak/run_soak.sh)
#   bench    run + the benchmarks and their peers (make bench, bench/run_peers.sh)
set -euo pipefail

run=(
  cmake g++ make pkg-config
  libsdl1.2-compat-dev libsdl2-dev libpng-dev zlib1g-dev libxmp-dev libx11-dev libxext-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)
# dpkg-shlibdeps finds the package's dependencies; CPack asks file which
# installed files are programs.
package=("${run[@]}" dpkg-dev file)
# The browser build takes the native SDL 1.2 headers (run); emscripten brings
# Node.js and the acorn it runs.
web=("${run[@]}" emscripten)
test=(
  "${package[@]}"
  "${web[@]}" chromium npm
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev valgrind
  xvfb xdotool x11-apps x11-utils openbox python3 python3-xlib sox
  lintian desktop-file-utils appstream man-db python3-debian
)
bench=(
  "${run[@]}"
  libbenchmark-dev
  libegl-dev libopengl-dev libgl1-mesa-dri
  xvfb xauth time python3 imagemagick fonts-dejavu-core
)

sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(test bench)
packages=()
for s in "${sets[@]}"; do
  case "$s" in
    run) packages+=("${run[@]}") ;;
    package) packages+=("${package[@]}") ;;
    web) packages+=("${web[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    *) echo "install_deps.sh: unknown set '$s' (run, package, web, test, bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  # A Node.js from elsewhere brings its own npm: Debian's would clash with it.
  [ "$p" = npm ] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
