#!/usr/bin/env bash
# Checks a built Debian package without installing it: lintian reports no
# error, and the programs run from the unpacked package.
# Usage: scripts/check_package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "${1:?usage: check_package.sh PACKAGE.deb}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "-- lintian $(basename "$deb")"
lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'root privileges' >&2)

dpkg-deb -x "$deb" "$work/root"
bin="$work/root/usr/bin"
cd "$work"
echo "-- the unpacked programs"
"$bin/hueloft" --version
"$bin/hueloft" --help | grep -q 'img-get8'
# The batch mode loads no Qt; a window start reaches the window program in
# libexec, which refuses a wrong option before it needs a display.
! LD_TRACE_LOADED_OBJECTS=1 "$bin/hueloft" | grep libQt || { echo "hueloft loads Qt" >&2; exit 1; }
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none "$bin/hueloft" --view --bogus 2>window.txt || status=$?
[[ $status -eq 2 ]] && grep -q "unknown option '--bogus'" window.txt ||
  { echo "the window start did not reach the window program (status $status): $(cat window.txt)" >&2; exit 1; }
# A 2 x 1 picture pair, 24-bit: blue-green-red, then white; the state black.
bmp() {  # file  pixel bytes (6 of them, then 2 of padding)
  printf 'BM\x40\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$1"
  printf "$2\x00\x00" >>"$1"
}
bmp pair.bmp '\x30\x20\x10\xff\xff\xff'
bmp pair.bmp.dib '\x00\x00\x00\x00\x00\x00'
"$bin/hueloft" img-get8 --bmp pair.bmp --w 2 cut.bmp
[[ $(head -c 2 cut.bmp) == BM && $(stat -c %s cut.bmp) -gt 54 ]] || { echo "img-get8 wrote no picture" >&2; exit 1; }
"$bin/hueloft" convert --bmp pair.bmp --fb-width 2 pair.bin
[[ $(stat -c %s pair.bin) -eq 4 ]] || { echo "convert wrote $(stat -c %s pair.bin) bytes, not 4" >&2; exit 1; }
head -c 3000 /dev/urandom >small.bin
"$bin/gapsew" small.bin small.pvv | grep -q 'Complete!'
"$bin/gapsnip" small.pvv small.back | grep -q 'Complete!'
[[ $(stat -c %s small.pvv) -eq 6072 ]] && cmp -s small.bin small.back || { echo "gapsew/gapsnip did not round-trip" >&2; exit 1; }
"$bin/gapsew" --version
for page in hueloft gapsew gapsnip; do
  man -l "$work/root/usr/share/man/man1/$page.1.gz" >/dev/null
done
echo "The package is fine."
