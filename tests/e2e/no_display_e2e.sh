#!/usr/bin/env bash
# Without a display the intro reports the mode it could not set, on a line
# of its own after its name, says what to do, and ends.
source "$(dirname "$0")/lib.sh"

mode_line='silent-orbit: could not initialize 320x200 320x200 32/16bpp mode!'
note_line='no display: set DISPLAY, or record with --record'
# A runtime folder of our own with no compositor's socket in it.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run

run_intro() {
    set +e
    (cd "$work" && env -u WAYLAND_DISPLAY "$@" SDL_AUDIODRIVER=dummy \
        timeout 20 "$exe" >"$work/stdout" 2>"$work/stderr")
    local status=$?
    set -e
    [ "$status" -eq 1 ] || fail "$*: exit status $status"
}

check_no_display() {
    run_intro -u DISPLAY "$@"
    [ "$(cat "$work/stderr")" = "$mode_line"$'\n'"$note_line" ] ||
        fail "$*: stderr is '$(cat "$work/stderr")'"
    [ "$(cat "$work/stdout")" = 'SILENT ORBIT...init ok!' ] || fail "$*: stdout is '$(cat "$work/stdout")'"
    # One terminal for both: the message starts a line of its own.
    set +e
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$@" SDL_AUDIODRIVER=dummy \
        timeout 20 "$exe" >"$work/both" 2>&1)
    set -e
    [ "$(cat "$work/both")" = "SILENT ORBIT...init ok!"$'\n'"$mode_line"$'\n'"$note_line" ] ||
        fail "$*: the shared output is '$(cat "$work/both")'"
}

check_no_display                                   # SDL left to choose a driver
check_no_display SDL_VIDEODRIVER=x11 DISPLAY=:250  # an X server that is not there

# An X server that is there, but the driver asked for finds no compositor;
# and a driver that is no driver at all: the mode message alone, as a
# display exists or the failure is the driver's.
start_display
for driver in wayland no-such-driver; do
    run_intro SDL_VIDEODRIVER=$driver
    [ "$(cat "$work/stderr")" = "$mode_line" ] || fail "$driver with a display: stderr is '$(cat "$work/stderr")'"
done
echo ok
