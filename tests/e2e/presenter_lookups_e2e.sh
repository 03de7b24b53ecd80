#!/usr/bin/env bash
# Presenting a frame looks no symbol up: the presenter is chosen when the
# mode is set. Checked with a preloaded probe that counts every dlsym and
# dlopen after the first frames, in a window (SDL 2's window surface) and in
# full screen on a larger desktop (the X server's shared-memory bands).
source "$(dirname "$0")/lib.sh"
probe_src="$(dirname "$0")/lookup_probe.c"
cc -shared -fPIC -O2 -o "$work/probe.so" "$probe_src" -ldl || fail "the probe does not build"

run_with_probe() {
    export LOOKUP_PROBE_OUT="$work/lookups.$1"
    shift
    LD_PRELOAD="$work/probe.so" start_intro "$@"
    intro_window >/dev/null
    sleep 2
    quit_and_check
    unset LOOKUP_PROBE_OUT
}

start_display 1280x1024x24
run_with_probe window --window=2
run_with_probe fullscreen
for kind in window fullscreen; do
    line=$(cat "$work/lookups.$kind")
    echo "$kind: $line"
    [[ "$line" =~ ^updates=([0-9]+)\ late=([0-9]+) ]] || fail "no probe report for $kind"
    [ "${BASH_REMATCH[1]}" -gt 40 ] || fail "$kind: only ${BASH_REMATCH[1]} screen updates seen"
    [ "${BASH_REMATCH[2]}" -eq 0 ] || fail "$kind: symbols looked up while presenting: $line"
done
echo ok
