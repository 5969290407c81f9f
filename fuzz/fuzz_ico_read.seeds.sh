#!/bin/sh
# Icons of every depth, several sizes with a PNG entry, and a cursor.
set -eu
out=$1
im=/usr/bin/convert
$im -size 16x16 gradient:red-blue -swirl 60 "$out/g.png"
$im "$out/g.png" "$out/32bit.ico"
$im "$out/g.png" +dither -colors 16 -type palette "$out/4bit.ico"
$im "$out/g.png" +dither -colors 200 -type palette "$out/8bit.ico"
$im "$out/g.png" -alpha set -channel A -fx 'i<8?0:1' +channel "$out/alpha.ico"
$im "$out/g.png" -define icon:auto-resize=256,16 "$out/sizes.ico"
# The same directory as a cursor: type 2 and a hot spot.
cp "$out/4bit.ico" "$out/cursor.cur"
printf '\002' | dd of="$out/cursor.cur" bs=1 seek=2 conv=notrunc 2>/dev/null
rm -f "$out/g.png"
