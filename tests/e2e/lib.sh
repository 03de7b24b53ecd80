# lib.sh: helpers for the end-to-end tests. Each test runs the real
# executable under its own Xvfb server and drives it with xdotool.
set -euo pipefail

exe=$(readlink -f "$1")
work=$(mktemp -d)
trap 'stop_display; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

xvfb_pid=""
start_display() {
    # -displayfd picks a free display number and tells us which.
    # -noreset: SDL tries a connection and closes it before its real one; a
    # server that resets when its last client leaves may refuse the second.
    Xvfb -displayfd 3 -screen 0 "${1:-640x480x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$work/display")"
}

stop_display() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
}

# Starts openbox on the display and waits until it answers for the desktop
# conventions; it ends with the test.
start_window_manager() {
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm_pid=$!
    trap 'kill "$wm_pid" 2>/dev/null || true; stop_display; rm -rf "$work"' EXIT
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"
}

# Starts the intro in $work with sound going to a file there; arguments go
# to the intro.
intro_pid=""
start_intro() {
    (cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
        exec "$exe" "$@" >"$work/stdout" 2>"$work/stderr") &
    intro_pid=$!
}

# Waits until the intro's window exists and prints its id.
intro_window() {
    local id=""
    for _ in $(seq 100); do
        id=$(xdotool search --sync --onlyvisible --pid "$intro_pid" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
        sleep 0.05
    done
    [ -n "$id" ] || fail "no window appeared"
    echo "$id"
}

press() { xdotool key --clearmodifiers "$@"; }

# Waits for the intro to end (at most $1 seconds) and stores its status.
intro_status=""
wait_intro() {
    local limit=${1:-20}
    for _ in $(seq $((limit * 20))); do
        kill -0 "$intro_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$intro_pid" 2>/dev/null && { kill -9 "$intro_pid"; fail "the intro did not end"; }
    set +e
    wait "$intro_pid"
    intro_status=$?
    set -e
}

# The banner first, then the seven statistics lines in order and format.
check_output() {
    local out="$work/stdout"
    head -c 23 "$out" | grep -qx 'SILENT ORBIT...init ok!' || fail "banner missing: $(head -c 80 "$out")"
    local expected=(
        '^ total time: [0-9]+\.[0-9]{3}s$'
        '^ total ticks: [0-9]+$'
        '^ frames rendered: [0-9]+$'
        '^ average fps: [0-9]+\.[0-9]{3}$'
        '^ average ticks-per-frame: [0-9]+\.[0-9]{3} best: [0-9]+ worst: [0-9]+$'
        '^ OK!$'
        '^ \.\.\.$'
    )
    local i=0
    while IFS= read -r line; do
        [ $i -eq 0 ] && { i=1; continue; }  # the banner line
        [ $i -le 7 ] || fail "extra output: $line"
        [[ "$line" =~ ${expected[$((i - 1))]} ]] || fail "statistics line $i is '$line'"
        i=$((i + 1))
    done <"$out"
    [ $i -eq 8 ] || fail "expected seven statistics lines, got $((i - 1))"
}

# Escape, then a clean end: status 0, the banner and the statistics.
quit_and_check() {
    press Escape
    wait_intro 20
    [ "$intro_status" -eq 0 ] || fail "exit status $intro_status"
    check_output
}

frames_printed() { sed -n 's/^ frames rendered: \([0-9]*\)$/\1/p' "$work/stdout"; }

# Grabs (xwd arguments, e.g. -root or -id ID) until a grab shows the frame
# enlarged by $1 with a text line on it and no flash, for at most $2
# seconds; prints e2e_tools' "frame" line of that grab (or of the last one).
grab_frame_with_text() {
    local scale=$1 limit=$2 line="" i
    shift 2
    for i in $(seq $((limit * 2))); do
        xwd -silent "$@" >"$work/frame.xwd"
        line=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/e2e_tools.py" frame "$work/frame.xwd" "$scale")
        [[ "$line" =~ text=([0-9]+)\ flash=0 ]] && [ "${BASH_REMATCH[1]}" -gt 40 ] && break
        sleep 0.5
    done
    echo "$line"
}

# The frame of a grab lies exactly in box X0,Y0,X1,Y1, is sharp and shows
# a text line ("frame" line of e2e_tools as $1, the expected box as $2).
check_frame() {
    [[ "$1" =~ box=([0-9,]+|none) ]] || fail "no frame in the grab: $1"
    [ "${BASH_REMATCH[1]}" = "$2" ] || fail "frame at ${BASH_REMATCH[1]}, expected $2 (the whole frame): $1"
    [[ "$1" =~ blocky=1 ]] || fail "the enlargement is not sharp: $1"
    [[ "$1" =~ text=([0-9]+)\ flash=0 ]] && [ "${BASH_REMATCH[1]}" -gt 40 ] || fail "no text line seen: $1"
}

# Size of window $1 as WxH.
window_size() {
    xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}
