#!/usr/bin/env bash
# --root on an X server without a window manager draws on the root window
# itself: the whole frame, enlarged 4 times and centred (1280x800 inside
# 1280x1024), the same picture as full screen; SIGTERM ends it.
source "$(dirname "$0")/lib.sh"

start_display 1280x1024x24
unset XSCREENSAVER_WINDOW
start_intro --root
line=$(grab_frame_with_text 4 25 -root)
echo "grab: $line"
check_frame "$line" 40,152,1223,871
kill -TERM "$intro_pid"
wait_intro 10
[ "$intro_status" -eq 0 ] || fail "exit status $intro_status: $(cat "$work/stderr")"
check_output
echo ok
