#!/usr/bin/env bash
# Escape, Enter and Q end the intro after its fade-out with the statistics.
source "$(dirname "$0")/lib.sh"

start_display
for key in Escape Return q; do
    start_intro
    intro_window >/dev/null
    sleep 2
    press "$key"
    wait_intro 20
    [ "$intro_status" -eq 0 ] || fail "$key: exit status $intro_status"
    check_output
    echo "$key: ok, $(frames_printed) frames"
done
