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
    Xvfb -displayfd 3 -screen 0 "${1:-640x480x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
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

# Starts the intro in $work with sound going to a file there.
intro_pid=""
start_intro() {
    (cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
        exec "$exe" >"$work/stdout" 2>"$work/stderr") &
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

frames_printed() { sed -n 's/^ frames rendered: \([0-9]*\)$/\1/p' "$work/stdout"; }
