#!/usr/bin/env bash
# Full screen under a window manager: the window asks it for full screen
# (as on a desktop, where panels would otherwise stay on top) and covers the
# desktop with the whole frame, enlarged and centred; Escape still quits.
source "$(dirname "$0")/lib.sh"
tools="$(dirname "$0")/e2e_tools.py"
command -v openbox >/dev/null || { echo "skipped: needs openbox"; exit 77; }

start_display 1280x1024x24
start_window_manager

start_intro
window=$(intro_window)
sleep 2
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN ||
    fail "not full screen for the window manager: $(xprop -id "$window" _NET_WM_STATE)"
[ "$(window_size "$window")" = 1280x1024 ] || fail "window is $(window_size "$window"), not the desktop"
line=$(grab_frame_with_text 4 25 -root)
echo "grab: $line"
check_frame "$line" 40,152,1223,871
quit_and_check
echo ok
