#!/usr/bin/env bash
# The command line: a bad one opens nothing and exits 2; --help and
# --version answer on the output and exit 0.
source "$(dirname "$0")/lib.sh"
source_dir="$(dirname "$0")/../.."

# Runs the intro with no display and sound going to a file that must not
# appear; stores the status.
status=""
run_bare() {
    set +e
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$work/audio.raw" timeout 20 "$exe" "$@" >"$work/stdout" 2>"$work/stderr")
    status=$?
    set -e
    [ ! -e "$work/audio.raw" ] || fail "$*: an audio device was opened"
}

for bad in --bogus -x --window=0 --window=abc --once=1 stray "--window 2"; do
    # shellcheck disable=SC2086  # "--window 2" is two arguments
    run_bare $bad
    [ "$status" -eq 2 ] || fail "$bad: exit status $status"
    [ ! -s "$work/stdout" ] || fail "$bad: printed '$(head -c 80 "$work/stdout")'"
    head -n 1 "$work/stderr" | grep -q "^silent-orbit: .*'" || fail "$bad: first line '$(head -n 1 "$work/stderr")'"
    sed -n 2p "$work/stderr" | grep -q '^Usage: silent-orbit ' || fail "$bad: no usage after the line"
    ! grep -q 'could not initialize' "$work/stderr" || fail "$bad: the display was tried"
    echo "$bad: $(head -n 1 "$work/stderr")"
done

for help in --help -h; do
    run_bare "$help"
    [ "$status" -eq 0 ] || fail "$help: exit status $status"
    [ ! -s "$work/stderr" ] || fail "$help: wrote to stderr"
    head -n 1 "$work/stdout" | grep -q '^Usage: silent-orbit ' || fail "$help: no usage"
    for option in --window --fullscreen --once --mute --help --version; do
        grep -q -- "$option" "$work/stdout" || fail "$help: $option not described"
    done
done

version=$(sed -n 's/^project(silent_orbit VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
run_bare --version
[ "$status" -eq 0 ] || fail "--version: exit status $status"
[ "$(head -n 1 "$work/stdout")" = "SILENT ORBIT $version" ] || fail "--version printed '$(cat "$work/stdout")'"
# The copyright is LICENSE's, then the licence and the warranty.
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
[ -n "$holder" ] || fail "LICENSE names no copyright"
[ "$(sed -n 2p "$work/stdout")" = "Copyright (C) $holder" ] || fail "--version: copyright '$(sed -n 2p "$work/stdout")'"
sed -n 3p "$work/stdout" | grep -q '^License MIT: ' || fail "--version: licence '$(sed -n 3p "$work/stdout")'"
tail -n 1 "$work/stdout" | grep -qx 'There is NO WARRANTY, to the extent permitted by law.' ||
    fail "--version: last line '$(tail -n 1 "$work/stdout")'"
[ ! -s "$work/stderr" ] || fail "--version: wrote to stderr"
echo ok
