#!/usr/bin/env bash
# The intro drawn at a size of its own: a --resolution window of that size
# whose 16:10 picture sits between black bars, and --native full screen at
# the desktop's size; both show detail finer than an enlarged 320x200
# frame's blocks. Escape still quits.
source "$(dirname "$0")/lib.sh"

# Grabs (xwd arguments) until the non-black box is $2 (at most $1 seconds);
# prints e2e_tools' "frame" line read at blocks of $3.
grab_box() {
    local limit=$1 box=$2 scale=$3 line="" i
    shift 3
    for i in $(seq $((limit * 2))); do
        xwd -silent "$@" >"$work/frame.xwd"
        line=$(/usr/bin/python3 "$(dirname "$0")/e2e_tools.py" frame "$work/frame.xwd" "$scale")
        [[ "$line" =~ box=$box\  ]] && [[ "$line" =~ flash=0 ]] && break
        sleep 0.5
    done
    echo "$line"
}

start_display 1280x1024x24
# 640x480: a 640x400 picture 40 rows down; its presented rectangle is the
# classic one twice over.
start_intro --window --resolution=640x480
window=$(intro_window)
sleep 1
[ "$(window_size "$window")" = 640x480 ] || fail "window is $(window_size "$window"), not 640x480"
line=$(grab_box 25 20,60,611,419 2 -id "$window")
echo "grab: $line"
[[ "$line" =~ box=20,60,611,419\  ]] || fail "picture not where a 640x480 screen has it: $line"
[[ "$line" =~ blocky=0 ]] || fail "the picture is 320x200 enlarged, not drawn at 640x400: $line"
quit_and_check

# Full screen at the desktop's own size, and at a smaller 16:10 size that
# the display centres: 1280x800 in the middle of 1280x1024 both times.
for size in --native --resolution=1280x800; do
    start_intro "$size"
    window=$(intro_window)
    sleep 2
    [ "$(window_size "$window")" = 1280x1024 ] || fail "$size: window is $(window_size "$window"), not the desktop"
    line=$(grab_box 25 40,152,1223,871 4 -root)
    echo "grab: $line"
    [[ "$line" =~ box=40,152,1223,871\  ]] || fail "$size: picture not centred on the desktop: $line"
    [[ "$line" =~ blocky=0 ]] || fail "$size: the picture is 320x200 enlarged, not drawn at 1280x800: $line"
    quit_and_check
done
echo ok
