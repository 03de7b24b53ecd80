#!/usr/bin/env bash
# What reaches the display: the scene, and nothing outside the presented
# rectangle x 10..305, y 10..189.
source "$(dirname "$0")/lib.sh"
tools="$(dirname "$0")/e2e_tools.py"

value() { sed -n "s/.*\b$1=\([0-9x]*\).*/\1/p" <<<"$2"; }

start_display 320x200x24
start_intro
window=$(intro_window)
sleep 6
xwd -root -silent >"$work/grab.xwd"
grab=$(/usr/bin/python3 "$tools" image xwd "$work/grab.xwd")
echo "grab: $grab"
[ "$(value size "$grab")" = 320x200 ] || fail "grab size"
[ "$(value outside "$grab")" -eq 0 ] || fail "pixels drawn outside the presented rectangle"
pixels=$(value pixels "$grab")
[ "$(value black "$grab")" -lt $((pixels * 9 / 10)) ] || fail "the display is black"
[ "$(value colour "$grab")" -gt $((pixels / 50)) ] || fail "the display shows no colour"
press Escape
wait_intro 20
[ "$intro_status" -eq 0 ] || fail "exit status $intro_status"
echo ok
