#!/bin/sh
# Small HD Photo files from libjxr's encoder: gray, colour, 16-bit, lossy,
# and one with an EXIF block.
set -eu
out=$1
im=/usr/bin/convert
$im -seed 3 -size 24x18 plasma:fractal -depth 8 -type truecolor "$out/c.bmp"
$im "$out/c.bmp" -colorspace gray -depth 8 "$out/g.pgm"
$im "$out/c.bmp" -depth 16 "$out/c16.tif"
JxrEncApp -i "$out/c.bmp" -o "$out/rgb.jxr" -c 0 >/dev/null 2>&1
JxrEncApp -i "$out/g.pgm" -o "$out/gray.jxr" -c 2 >/dev/null 2>&1
JxrEncApp -i "$out/c16.tif" -o "$out/rgb48.jxr" -c 10 >/dev/null 2>&1
JxrEncApp -i "$out/c.bmp" -o "$out/lossy.jxr" -c 0 -q 0.8 >/dev/null 2>&1
cp "$out/rgb.jxr" "$out/exif.jxr"
exiftool -q -overwrite_original -Artist=seed "$out/exif.jxr" >/dev/null 2>&1 || rm -f "$out/exif.jxr"
rm -f "$out"/*.bmp "$out"/*.pgm "$out"/*.tif
