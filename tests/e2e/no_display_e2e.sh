#!/usr/bin/env bash
# Without a display the intro reports the mode it could not set and ends.
source "$(dirname "$0")/lib.sh"

check_no_display() {
    set +e
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$@" SDL_AUDIODRIVER=dummy \
        timeout 20 "$exe" >"$work/stdout" 2>"$work/stderr")
    local status=$?
    set -e
    [ "$status" -eq 1 ] || fail "$*: exit status $status"
    grep -qx 'could not initialize 320x200 320x200 32/16bpp mode!' "$work/stderr" ||
        fail "$*: stderr is '$(cat "$work/stderr")'"
    grep -q 'SILENT ORBIT...init ok!' "$work/stdout" || fail "$*: no banner"
}

check_no_display                              # SDL left to choose a driver
check_no_display SDL_VIDEODRIVER=x11 DISPLAY=:250  # an X server that is not there
echo ok
