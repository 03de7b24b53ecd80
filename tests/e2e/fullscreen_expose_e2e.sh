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
# Until the intro has taken the Expose in (a frame or two; longer on a busy
# machine) the border still shows the white window.
for _ in $(seq 20); do
    line=$(grab_frame_with_text 4 25 -root)
    [[ "$line" =~ box=40,152,1223,871 ]] && break
    sleep 0.25
done
echo "grab: $line"
check_frame "$line" 40,152,1223,871
quit_and_check
echo ok
