# xvfb.sh: sourced by the benchmark scripts that need an X server of a given
# size, one per measurement.
#
# start_xvfb WxH DIR  starts Xvfb with a WxHx24 screen (DIR holds the file
#                     it names its display in) and sets xvfb_pid and
#                     xvfb_display (":N") once the server takes connections.
# stop_xvfb           ends it.
#
# -displayfd picks a free display number without the race of probing for
# one. -noreset: SDL tries a connection and closes it before its real one; a
# server that resets when its last client leaves may refuse the second.
xvfb_pid=""
xvfb_display=""

start_xvfb() {
    local file=$2/display
    : >"$file"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$file" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$file" ] && break
        sleep 0.05
    done
    xvfb_display=":$(cat "$file")"
}

stop_xvfb() {
    [ -n "$xvfb_pid" ] || return 0
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
}
