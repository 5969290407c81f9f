#!/bin/sh
# PCX images of 1, 8 and 24 bits, plain and run-length, and a DCX of two pages.
set -eu
out=$1
im=/usr/bin/convert
$im -size 13x7 gradient:red-blue -swirl 60 "$out/g.png"
$im "$out/g.png" "$out/24bit.pcx"
$im "$out/g.png" -compress none "$out/24bit-plain.pcx"
$im "$out/g.png" +dither -colors 60 -type palette "$out/8bit.pcx"
/usr/bin/gm convert "$out/g.png" -monochrome "$out/1bit.pcx"
$im "$out/24bit.pcx" "$out/8bit.pcx" "$out/pages.dcx"
rm -f "$out/g.png"
