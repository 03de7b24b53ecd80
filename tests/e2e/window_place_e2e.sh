#!/usr/bin/env bash
# Where the window stands: a window larger than the desktop says so in one
# line and shows its top-left corner; under a window manager, Alt+Enter to
# full screen and back returns the window to where the user had moved it.
source "$(dirname "$0")/lib.sh"
command -v openbox >/dev/null || { echo "skipped: needs openbox"; exit 77; }

position() {
    xdotool getwindowgeometry "$1" | sed -n 's/^ *Position: \([0-9-]*,[0-9-]*\).*/\1/p'
}

start_display 1280x1024x24
start_intro --window=5
window=$(intro_window)
sleep 1
[ "$(window_size "$window")" = 1600x1000 ] || fail "window is $(window_size "$window"), not 1600x1000"
[ "$(position "$window")" = 0,0 ] || fail "the oversized window stands at $(position "$window"), not 0,0"
quit_and_check
grep -qx 'silent-orbit: the 1600x1000 window is larger than the 1280x1024 desktop; it stands at the top-left corner' \
    "$work/stderr" || fail "no warning about the window's size: $(cat "$work/stderr")"
[ "$(grep -c '^silent-orbit:' "$work/stderr")" -eq 1 ] || fail "more than one line of ours on standard error: $(cat "$work/stderr")"

start_window_manager
start_intro --window=2
window=$(intro_window)
sleep 1
xdotool windowmove --sync "$window" 200 150
sleep 0.5
before=$(position "$window")
press alt+Return
sleep 1.5
[ "$(window_size "$window")" = 1280x1024 ] || fail "Alt+Enter gave $(window_size "$window"), not full screen"
press alt+Return
sleep 1.5
[ "$(window_size "$window")" = 640x400 ] || fail "not back to the 640x400 window: $(window_size "$window")"
after=$(position "$window")
echo "window at $before before full screen, at $after after"
[ "$after" = "$before" ] || fail "the window came back at $after, not at $before"
quit_and_check
echo ok
