#!/usr/bin/env bash
# Closing the window ends the intro like Escape.
source "$(dirname "$0")/lib.sh"

start_display 320x200x24
start_intro
window=$(intro_window)
sleep 2
/usr/bin/python3 "$(dirname "$0")/e2e_tools.py" close "$window"
wait_intro 20
[ "$intro_status" -eq 0 ] || fail "exit status $intro_status"
check_output
echo "ok, $(frames_printed) frames"
