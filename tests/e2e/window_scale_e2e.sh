#!/usr/bin/env bash
# --window=2: a 640x400 window whose grab shows the whole frame, enlarged
# twice and sharp. Skipped (status 77) while the executable has no such
# option.
source "$(dirname "$0")/lib.sh"

start_display 1280x1024x24
# A build without the option rejects it (status 2) or, older still, ignores
# every argument and runs full screen.
set +e
timeout 3 "$exe" --window=2 --no-such-option >/dev/null 2>&1
probe=$?
set -e
if [ "$probe" -ne 2 ]; then
    echo "SKIP: this build does not parse its command line (status $probe)"
    exit 77
fi
start_intro --window=2
sleep 1
if ! kill -0 "$intro_pid" 2>/dev/null; then
    wait_intro 1
    if [ "$intro_status" -eq 2 ]; then
        echo "SKIP: this build rejects --window=2: $(head -n 1 "$work/stderr")"
        exit 77
    fi
    fail "the intro ended at once with status $intro_status"
fi
window=$(intro_window)
sleep 1
[ "$(window_size "$window")" = 640x400 ] || fail "window is $(window_size "$window"), not 640x400"
line=$(grab_frame_with_text 2 25 -id "$window")
echo "grab: $line"
check_frame "$line" 20,20,611,379
quit_and_check
echo ok
