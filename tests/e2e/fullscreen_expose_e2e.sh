#!/usr/bin/env bash
# Full screen, once another window has covered it and gone: the frame is
# whole again and the border around it black, with no trace of that window.
source "$(dirname "$0")/lib.sh"
tools="$(dirname "$0")/e2e_tools.py"

start_display 1280x1024x24
start_intro
intro_window >/dev/null
sleep 2
/usr/bin/python3 "$tools" cover 1
line=$(grab_frame_with_text 4 25 -root)
echo "grab: $line"
check_frame "$line" 40,152,1223,871
quit_and_check
echo ok
