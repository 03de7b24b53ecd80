#!/usr/bin/env bash
# Started with standard input, output or error closed, the program's own
# files never take their place: a recording holds the video alone, and what
# would have been printed is lost, not written into it.
source "$(dirname "$0")/lib.sh"

record_with() {
    local closing=$1 out=$work/$2
    set +e
    (cd "$work" && eval "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout 60 \"\$exe\" --record=\"\$out\" --seconds=1 --scale=1 $closing")
    local status=$?
    set -e
    [ "$status" -eq 0 ] || fail "$closing: exit status $status"
    # Matroska opens with its EBML magic.
    [ "$(head -c 4 "$out" | od -An -tx1 | tr -d ' ')" = 1a45dfa3 ] ||
        fail "$closing: $2 begins with '$(head -c 16 "$out" | tr -c '[:print:]' .)'"
    ! grep -a -q -e 'init ok' -e 'recorded ' "$out" || fail "$closing: printed text is in $2"
    echo "$closing: $2 holds the video alone"
}

record_with '<&-' stdin.mkv
record_with '>&-' stdout.mkv
record_with '2>&-' stderr.mkv
record_with '<&- >&- 2>&-' all.mkv
echo ok
