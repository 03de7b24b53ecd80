#!/usr/bin/env bash
# Full screen on an X server without a window manager: the window covers the
# desktop and shows the whole frame, enlarged 4 times and centred (1280x800
# inside 1280x1024), with the pointer free; Escape still quits.
source "$(dirname "$0")/lib.sh"
tools="$(dirname "$0")/e2e_tools.py"

start_display 1280x1024x24
start_intro
window=$(intro_window)
sleep 2
[ "$(window_size "$window")" = 1280x1024 ] || fail "window is $(window_size "$window"), not the desktop"
# The presented rectangle x 10..305, y 10..189, times 4, below a 112-row band.
line=$(grab_frame_with_text 4 25 -root)
echo "grab: $line"
check_frame "$line" 40,152,1223,871
[ "$(/usr/bin/python3 "$tools" pointer_free)" = 1 ] || fail "the pointer is grabbed"
quit_and_check
echo ok
