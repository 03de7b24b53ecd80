#!/usr/bin/env bash
# Inside another program's window, as a screensaver host runs the intro:
# the whole frame enlarged by the largest whole factor that fits and
# centred, black over the window's own white, following its size; the host
# destroying the window or sending SIGTERM ends it with status 0, no X error
# and no shared memory left; a window that does not exist is one line and
# status 1.
source "$(dirname "$0")/lib.sh"
tools="$(dirname "$0")/e2e_tools.py"

# A host window of $1 (WxH), driven through $work/host.in; its id in $host.
host=""
start_host() {
    rm -f "$work/host.in" "$work/host.out"
    mkfifo "$work/host.in"
    /usr/bin/python3 "$tools" host "$1" <"$work/host.in" >"$work/host.out" &
    exec 7>"$work/host.in"
    for _ in $(seq 100); do
        host=$(head -n 1 "$work/host.out" 2>/dev/null) && [ -n "$host" ] && break
        sleep 0.05
    done
    [ -n "$host" ] || fail "the host window did not appear"
}
host_says() {
    local before
    before=$(wc -l <"$work/host.out")
    echo "$*" >&7
    for _ in $(seq 100); do
        [ "$(wc -l <"$work/host.out")" -gt "$before" ] && return
        sleep 0.05
    done
}

# Grabs the host window until the frame lies in box $2 at scale $1 (at most
# $3 seconds: a resize shows at the intro's next frame), then checks it.
expect_frame() {
    local scale=$1 box=$2 limit=$3 line=""
    for _ in $(seq $((limit * 2))); do
        line=$(grab_frame_with_text "$scale" 1 -id "$host")
        [[ "$line" =~ box=$box\ blocky=1\ text=([0-9]+)\ flash=0 ]] && [ "${BASH_REMATCH[1]}" -gt 40 ] && break
        sleep 0.5
    done
    echo "grab: $line"
    check_frame "$line" "$box"
}

segments_of_intro() { awk -v pid="$intro_pid" 'NR > 1 && $5 == pid' /proc/sysvipc/shm; }

# The intro's end: status 0, its output whole, nothing on the error stream.
expect_quiet_end() {
    wait_intro "$1"
    [ "$intro_status" -eq 0 ] || fail "$2: exit status $intro_status: $(cat "$work/stderr")"
    check_output
    # Only the test's own sound driver may speak (it warns that it writes a file).
    local said
    said=$(grep -v 'SDL disk i/o audio driver\|Writing to file \[' "$work/stderr" || true)
    [ -z "$said" ] || fail "$2: the intro said: $said"
}

start_display 1600x1000x24

# 1000x700: 3 times (960x600) at 20,50; the presented rectangle 10..305 x
# 10..189 of the frame then lies at 50..937 x 80..619.
start_host 1000x700
start_intro --window-id="$host"
expect_frame 3 50,80,937,619 25
[ -n "$(segments_of_intro)" ] || fail "no shared memory in use (nothing checked below)"
# 1400x900: 4 times (1280x800) at 60,50.
host_says resize 1400 900
expect_frame 4 100,90,1283,809 10
host_says destroy
expect_quiet_end 10 "window destroyed"
for _ in $(seq 40); do
    [ -z "$(segments_of_intro)" ] && break
    sleep 0.05
done
[ -z "$(segments_of_intro)" ] || fail "shared memory left: $(segments_of_intro)"
[ ! -s "$work/audio.raw" ] || fail "a host's window is silent by default, yet sound was played"

# The screensaver host's variable alone gives the same picture, in hex,
# with the music when asked for; the host stops it with SIGTERM.
start_host 1000x700
XSCREENSAVER_WINDOW=$(printf '0x%x' "$host") start_intro --sound
expect_frame 3 50,80,937,619 25
kill -TERM "$intro_pid"
expect_quiet_end 10 "SIGTERM"
[ -s "$work/audio.raw" ] || fail "--sound played nothing"
host_says destroy

# No such window: one line, status 1.
start_intro --window-id=0x7ffffff
wait_intro 10
[ "$intro_status" -eq 1 ] || fail "a missing window gave status $intro_status"
[ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "expected one line, got: $(cat "$work/stderr")"
grep -q '0x7ffffff' "$work/stderr" || fail "the line does not name the window: $(cat "$work/stderr")"
echo ok
