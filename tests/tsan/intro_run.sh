#!/usr/bin/env bash
# A few seconds of the real intro under ThreadSanitizer: Xvfb, sound to the
# disk driver, Escape to quit. Fails on any report (ThreadSanitizer's exit
# status 66) or any other unclean end.
#   tests/tsan/intro_run.sh EXE [SECONDS [OPTION...]]
source "$(dirname "$0")/../e2e/lib.sh"
seconds=${2:-4}
shift $(($# < 2 ? $# : 2))

start_display
start_intro "$@"
intro_window >/dev/null
sleep "$seconds"
press Escape
wait_intro 60
if grep -q 'ThreadSanitizer' "$work/stderr"; then
    grep -v '^CRITICAL' "$work/stderr" >&2
    fail "ThreadSanitizer reported (exit status $intro_status)"
fi
[ "$intro_status" -eq 0 ] || fail "exit status $intro_status"
check_output
echo "tsan intro: $(frames_printed) frames, no reports"
