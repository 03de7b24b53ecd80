#!/usr/bin/env bash
# Builds the Debian package from a configured, built tree, unpacks it and
# judges it with the tools a distribution uses: the unpacked program answers
# --version and records a video, XScreenSaver finds it and its settings
# entry, desktop-file-validate, appstreamcli, man and lintian accept their
# files, the copyright is machine-readable and names what the package
# links, the desktop entry names the window's class, the README links only
# what is installed, and the bash completion completes.
# Usage: package_test.sh BUILD_DIR
set -uo pipefail

build=$(readlink -f "$1")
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
doc=$root/usr/share/doc/silent-orbit
copyright=$doc/copyright
completion=$root/usr/share/bash-completion/completions/silent-orbit
modules=("$root"/usr/lib/*/silent-orbit/silent-orbit-video.so)
module=${modules[0]}
for f in "$exe" "$module" "$desktop" "$metainfo" "$manual" "$copyright" "$doc/README.md" "$completion"; do
  [ -f "$f" ] || fail "missing ${f#"$root"}"
done

# Nothing links the module, which lives in a private folder: no ldconfig,
# no maintainer scripts at all.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v -x -e './' -e './control' -e './md5sums')
[ -z "$scripts" ] || fail "control archive holds $(echo $scripts)"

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
[ "$(head -n 1 <<<"$out")" = "SILENT ORBIT $version" ] ||
  fail "--version printed '$out', expected 'SILENT ORBIT $version' first"

# The copyright file is in the machine-readable format, the program's own
# files are MIT-licensed with the licence's text, --version and the AppStream
# data say the same, and the comment names the package of every library the
# program and its module link (the name, or the name without its soname
# version: libavformat59 as libavformat).
/usr/bin/python3 - "$copyright" >"$work/copyright.log" 2>&1 <<'PY' || { cat "$work/copyright.log"; fail "copyright"; }
import sys
import debian.copyright as dc
with open(sys.argv[1]) as f:
    c = dc.Copyright(f, strict=True)
own = c.find_files_paragraph("usr/games/silent-orbit")
assert own is not None, "no Files paragraph covers the program"
assert own.license.synopsis == "MIT", own.license.synopsis
texts = [p.license for p in c.all_license_paragraphs() if p.license.synopsis == "MIT"]
assert own.license.text or any("Permission is hereby granted" in t.text for t in texts), "no MIT licence text"
print(own.copyright)
PY
holder=$(tail -n 1 "$work/copyright.log")
[ "$(sed -n 2p <<<"$out")" = "Copyright (C) $holder" ] ||
  fail "--version's copyright '$(sed -n 2p <<<"$out")' is not the copyright file's '$holder'"
sed -n 3p <<<"$out" | grep -q '^License MIT: ' || fail "--version's licence line is '$(sed -n 3p <<<"$out")'"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "metainfo's project_license is not MIT"
for binary in "$exe" "$module"; do
  for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v so="$soname" '$1 == so { print $NF; exit }')
    real=$(readlink -f "$path")
    # dpkg may know a merged /usr's file by its /lib name.
    owner=$(dpkg -S "$path" "$real" "${real#/usr}" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || { fail "no package holds $soname"; continue; }
    stem=$(sed 's/[0-9.-]*$//' <<<"$owner")
    grep -q -i -e "\b$owner\b" -e "\b$stem\b" "$copyright" ||
      fail "copyright does not name $owner ($soname, linked by ${binary#"$root"})"
  done
done

# It finds its video module in the package's layout and records with it.
video=$work/short.mkv
timeout 120 env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$exe" --record="$video" --seconds=1 --scale=1 >/dev/null 2>"$work/record.err"
rc=$?
[ $rc -eq 0 ] || fail "--record exited $rc: $(cat "$work/record.err")"
[ -s "$video" ] || fail "--record wrote no $(basename "$video")"

# The desktop entry names the class of the window the program opens, so
# that a desktop ties the window to its entry and icon.
wm_class=$(grep '^StartupWMClass=' "$desktop" | cut -d= -f2-)
[ -n "$wm_class" ] || fail "the desktop entry has no StartupWMClass"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
if [ -s "$work/display" ]; then
  (cd "$work" && DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy exec "$exe" --window=1 --mute \
    >"$work/window.out" 2>&1) &
  intro=$!
  window=$(DISPLAY=":$(cat "$work/display")" timeout 30 xdotool search --sync --onlyvisible --pid "$intro" 2>/dev/null | head -n 1)
  class=""
  [ -n "$window" ] && class=$(DISPLAY=":$(cat "$work/display")" xprop -id "$window" WM_CLASS)
  kill "$intro" 2>/dev/null
  wait "$intro" 2>/dev/null
  # WM_CLASS(STRING) = "instance", "class"
  [[ $class == *", \"$wm_class\"" ]] || fail "StartupWMClass=$wm_class, but the window's class is '${class:-no window}'"
else
  fail "Xvfb did not start: $(cat "$work/xvfb.log")"
fi
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null

# Where Debian's XScreenSaver runs its programs: a link to the program,
# relative within the package; and the settings entry named after it, with
# the window option hosts give and a description.
saver=$root/usr/libexec/xscreensaver/silent-orbit
[ -L "$saver" ] || fail "missing link /usr/libexec/xscreensaver/silent-orbit"
[ "$(readlink -f "$saver")" = "$(readlink -f "$exe")" ] || fail "the XScreenSaver link points at '$(readlink "$saver")'"
out=$(timeout 20 env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$saver" --version 2>&1)
[ "$(head -n 1 <<<"$out")" = "SILENT ORBIT $version" ] || fail "the program through its XScreenSaver link printed '$out'"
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

if ! MANWIDTH=80 man --warnings -l "$manual" >"$work/man.txt" 2>"$work/man.log" || [ -s "$work/man.log" ]; then
  cat "$work/man.log"
  fail "man page renders with warnings"
fi
# The manual says that a video recording loads the module, and where it is.
tr -s ' \n' ' ' <"$work/man.txt" | grep -q 'a video recording loads' || fail "the manual does not say a video recording loads the module"
grep -q -F "${module#"$root"}" "$work/man.txt" || fail "the manual does not name ${module#"$root"}"

# Every file the installed README links (images too) is installed beside it.
grep -o -E '\]\([^)#[:space:]]+' "$doc/README.md" | cut -c3- | grep -v -E '^[a-z]+:' | sort -u >"$work/links"
[ -s "$work/links" ] || fail "the README links no file (the screenshot at least)"
while read -r link; do
  [ -f "$doc/$link" ] || fail "the installed README links $link, which the package lacks"
done <"$work/links"

# The completion file, as bash-completion would load it, completes options
# and their values from the unpacked program. Cases: the words typed, then
# what the completion must offer (sorted).
mkdir -p "$work/completion/frames"
touch "$work/completion/intro.mkv" "$work/completion/notes.txt"
while IFS='|' read -r typed expected; do
  read -r -a words <<<"$typed"
  [[ $typed == *" " ]] && words+=("")  # the cursor after a space: an empty word
  got=$(cd "$work/completion" && bash -c '
    source "$1"; shift
    complete -p silent-orbit >/dev/null || exit 3
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _silent_orbit; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$exe" "${words[@]}")
  [ "${got% }" = "$expected" ] || fail "completing '$typed': got '${got% }', expected '$expected'"
done <<'CASES'
--w|--window --window-id=
--rec|--record=
--fu|--fullscreen
--fps = |20 60
--fps=6|--fps=60
--record |frames intro.mkv
--record = i|intro.mkv
CASES

# Every tag, down to the pedantic and informational ones and the
# experimental checks, fails: the hardening flags (bindnow, fortified
# functions), ldconfig calls and unneeded sections included.
lintian --pedantic -I -E "$deb" >"$work/lintian.log" 2>&1
rc=$?
grep -v '^running with root privileges' "$work/lintian.log" >"$work/lintian.tags"
cat "$work/lintian.tags"
[ $rc -eq 0 ] || fail "lintian exited $rc"
[ -s "$work/lintian.tags" ] && fail "lintian reports tags"

[ $failures -eq 0 ] || exit 1
echo "package test passed"
