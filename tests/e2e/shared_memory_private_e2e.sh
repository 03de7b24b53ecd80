#!/usr/bin/env bash
# Every shared-memory segment the intro holds is its own user's alone, in a
# window and in full screen: no other local user can attach one to read the
# picture or paint into the window. The X server still attaches them.
source "$(dirname "$0")/lib.sh"

# Prints "perms nattch" of each segment the intro created.
segments() {
    awk -v pid="$intro_pid" 'NR > 1 && $5 == pid { print $3, $7 }' /proc/sysvipc/shm
}

check_segments() {
    local kind=$1 found=0 perms nattch
    while read -r perms nattch; do
        found=1
        echo "$kind: segment mode $perms, attached $nattch times"
        # The last three octal digits are the owner's, the group's, others'.
        [ $((8#$perms & 8#077)) -eq 0 ] || fail "$kind: a segment of mode $perms is open to other users"
        [ "$nattch" -ge 2 ] || fail "$kind: the X server did not attach a segment"
    done < <(segments)
    [ $found -eq 1 ] || fail "$kind: the intro holds no shared memory (nothing checked)"
}

start_display 1920x1080x24
for args in --window=2 ""; do
    kind=${args:-fullscreen}
    # shellcheck disable=SC2086
    start_intro $args
    intro_window >/dev/null
    sleep 2
    check_segments "$kind"
    quit_and_check
done
echo ok
