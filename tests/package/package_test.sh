#!/usr/bin/env bash
# Builds the Debian package from a configured, built tree, unpacks it and
# judges it with the tools a distribution uses: the unpacked program answers
# --version and records a video, XScreenSaver finds it and its settings
# entry, desktop-file-validate, appstreamcli, man and
# lintian accept their files.
# Usage: package_test.sh BUILD_DIR
set -uo pipefail

build=$1
work=$build/package_test
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=("$work"/silent-orbit_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got ${debs[*]}"; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# Found by dpkg-shlibdeps from the linked libraries, none typed by hand;
# FFmpeg's come from the video module alone.
for lib in libc6 libsdl1.2debian libpng16-16 libxmp4; do
  [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* ]] || fail "Depends lacks $lib"
done
for lib in libavformat libavcodec; do
  [[ ",$depends" =~ ,\ ?$lib[0-9]+(\ |,|$) ]] || fail "Depends lacks $lib"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
exe=$root/usr/games/silent-orbit
desktop=$root/usr/share/applications/org.example.SilentOrbit.desktop
metainfo=$root/usr/share/metainfo/org.example.SilentOrbit.metainfo.xml
manual=$root/usr/share/man/man6/silent-orbit.6.gz
for f in "$exe" "$desktop" "$metainfo" "$manual" \
         "$root/usr/share/doc/silent-orbit/copyright" "$root/usr/share/doc/silent-orbit/README.md"; do
  [ -f "$f" ] || fail "missing ${f#"$root"}"
done

# Each hicolor size folder must hold an icon of exactly that size.
for size in 48 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/silent-orbit.png
  dims=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not-png")' "$icon" 2>/dev/null)
  [ "$dims" = "${size}x${size}" ] || fail "icon ${size}x${size} is ${dims:-missing}"
done

# The unpacked program runs with the package's own layout and names its
# version. Dummy drivers and a time limit: a program that ignored the option
# would start the intro instead.
out=$(timeout 20 env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$exe" --version 2>"$work/version.err")
rc=$?
[ $rc -eq 0 ] || fail "--version exited $rc: $(cat "$work/version.err")"
[ "$out" = "SILENT ORBIT $version" ] || fail "--version printed '$out', expected 'SILENT ORBIT $version'"

# It finds its video module in the package's layout and records with it.
video=$work/short.mkv
timeout 120 env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$exe" --record="$video" --seconds=1 --scale=1 >/dev/null 2>"$work/record.err"
rc=$?
[ $rc -eq 0 ] || fail "--record exited $rc: $(cat "$work/record.err")"
[ -s "$video" ] || fail "--record wrote no $(basename "$video")"

# Where Debian's XScreenSaver runs its programs: a link to the program,
# relative within the package; and the settings entry named after it, with
# the window option hosts give and a description.
saver=$root/usr/libexec/xscreensaver/silent-orbit
[ -L "$saver" ] || fail "missing link /usr/libexec/xscreensaver/silent-orbit"
[ "$(readlink -f "$saver")" = "$(readlink -f "$exe")" ] || fail "the XScreenSaver link points at '$(readlink "$saver")'"
out=$(timeout 20 env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$saver" --version 2>&1)
[ "$out" = "SILENT ORBIT $version" ] || fail "the program through its XScreenSaver link printed '$out'"
saver_config=$root/usr/share/xscreensaver/config/silent-orbit.xml
if [ -f "$saver_config" ]; then
  python3 - "$saver_config" >"$work/saver.log" 2>&1 <<'PY' || { cat "$work/saver.log"; fail "XScreenSaver settings entry"; }
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "screensaver", root.tag
assert root.get("name") == "silent-orbit", root.get("name")
assert root.get("_label"), "no label"
assert [c.get("arg") for c in root.findall("command")] == ["--root"], "no --root command"
description = (root.findtext("_description") or "").strip()
assert description and "\n" not in description, f"description {description!r} is not one line"
for option in root.iter():
    for name in ("arg", "arg-set", "arg-unset"):
        value = option.get(name)
        assert value is None or value.startswith("--"), f"{name}={value!r}"
PY
else
  fail "missing /usr/share/xscreensaver/config/silent-orbit.xml"
fi

if ! desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || [ -s "$work/desktop.log" ]; then
  cat "$work/desktop.log"
  fail "desktop-file-validate"
fi

if ! appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1; then
  cat "$work/appstream.log"
  fail "appstreamcli validate"
fi

if ! MANWIDTH=80 man --warnings -l "$manual" >/dev/null 2>"$work/man.log" || [ -s "$work/man.log" ]; then
  cat "$work/man.log"
  fail "man page renders with warnings"
fi

# Errors fail; warnings and infos are shown for the record.
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1
rc=$?
grep -v '^running with root privileges' "$work/lintian.log"
[ $rc -eq 0 ] || fail "lintian exited $rc"
grep -q '^E:' "$work/lintian.log" && fail "lintian reports errors"

[ $failures -eq 0 ] || exit 1
echo "package test passed"
