#!/usr/bin/env bash
# S saves the frame as screenshot.bmp, overwriting it; F flashes it white.
source "$(dirname "$0")/lib.sh"
tools="$(dirname "$0")/e2e_tools.py"

value() { sed -n "s/.*\b$1=\([0-9x]*\).*/\1/p" <<<"$2"; }

start_display 320x200x24
start_intro
intro_window >/dev/null
sleep 6  # past the fade-in

press s
sleep 0.5
[ -f "$work/screenshot.bmp" ] || fail "no screenshot after S"
cp "$work/screenshot.bmp" "$work/first.bmp"
sleep 1
press s
sleep 0.5
cmp -s "$work/first.bmp" "$work/screenshot.bmp" && fail "the second S did not overwrite the file"
[ "$(ls "$work"/*.bmp | wc -l)" -eq 2 ] || fail "S wrote more than one file"
scene=$(/usr/bin/python3 "$tools" image bmp "$work/screenshot.bmp")
echo "scene: $scene"
[ "$(value size "$scene")" = 320x200 ] || fail "screenshot size"
pixels=$(value pixels "$scene")
[ "$(value black "$scene")" -lt $((pixels * 9 / 10)) ] || fail "screenshot is black"
[ "$(value flash "$scene")" -lt $((pixels / 10)) ] || fail "screenshot is white"
[ "$(value colour "$scene")" -gt $((pixels / 50)) ] || fail "screenshot has no colour"
[ "$(value distinct "$scene")" -gt 200 ] || fail "screenshot has few colours"

press f
sleep 0.12
press s
sleep 0.3
flash=$(/usr/bin/python3 "$tools" image bmp "$work/screenshot.bmp")
echo "flash: $flash"
[ "$(value flash "$flash")" -eq "$(value pixels "$flash")" ] || fail "the frame after F is not white"

quit_and_check
echo ok
