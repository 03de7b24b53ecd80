#!/usr/bin/env bash
# A sound driver that cannot open leaves the intro running on the music's own
# clock and answering as ever: Escape and SIGTERM (which SDL turns into a
# quit) end it after the fade-out with the statistics. A working driver
# answers SIGTERM the same way.
source "$(dirname "$0")/lib.sh"

start_with_driver() {
    # A sound server that is not there, for the driver that wants one.
    (cd "$work" && SDL_AUDIODRIVER="$1" PULSE_SERVER="unix:$work/no-server" \
        exec "$exe" >"$work/stdout" 2>"$work/stderr") &
    intro_pid=$!
}

start_display
while read -r driver how; do
    start_with_driver "$driver"
    intro_window >/dev/null
    sleep 2
    if [ "$how" = Escape ]; then press Escape; else kill -TERM "$intro_pid"; fi
    wait_intro 20
    [ "$intro_status" -eq 0 ] || fail "$driver, $how: exit status $intro_status"
    check_output
    frames=$(frames_printed)
    [ "$frames" -ge 60 ] || fail "$driver, $how: only $frames frames"
    echo "$driver, $how: ok, $frames frames"
done <<'CASES'
nonexistent Escape
nonexistent SIGTERM
pulseaudio Escape
dummy SIGTERM
CASES
