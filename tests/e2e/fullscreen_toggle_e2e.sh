#!/usr/bin/env bash
# Alt+Enter leaves full screen for a window (the largest whole scale within
# 80 % of 1280x1024: 3, 960x600) and comes back, without quitting; Escape
# then quits with status 0.
source "$(dirname "$0")/lib.sh"

start_display 1280x1024x24
start_intro
window=$(intro_window)
sleep 2
[ "$(window_size "$window")" = 1280x1024 ] || fail "not full screen at the start: $(window_size "$window")"
press alt+Return
sleep 1.5
kill -0 "$intro_pid" 2>/dev/null || fail "Alt+Enter quit the intro"
[ "$(window_size "$window")" = 960x600 ] || fail "Alt+Enter gave $(window_size "$window"), not the 960x600 window"
line=$(grab_frame_with_text 3 25 -id "$window")
echo "window grab: $line"
check_frame "$line" 30,30,917,569
press alt+Return
sleep 1.5
kill -0 "$intro_pid" 2>/dev/null || fail "the second Alt+Enter quit the intro"
[ "$(window_size "$window")" = 1280x1024 ] || fail "not back to full screen: $(window_size "$window")"
quit_and_check
echo ok
