#!/bin/sh
# Targa files of every type, both origins, with alpha and run-length packets.
set -eu
out=$1
im=/usr/bin/convert
$im -size 13x7 gradient:red-blue -swirl 60 "$out/g.png"
$im "$out/g.png" "$out/true.tga"
$im "$out/g.png" -compress RLE "$out/rle.tga"
$im "$out/g.png" -orient TopLeft "$out/top.tga"
$im "$out/g.png" +dither -colors 20 -type palette "$out/mapped.tga"
$im "$out/g.png" +dither -colors 20 -type palette -compress RLE "$out/mapped-rle.tga"
$im "$out/g.png" -type grayscale -compress RLE "$out/grey-rle.tga"
$im "$out/g.png" -alpha set -channel A -fx 'i<6?0:1' +channel "$out/alpha.tga"
/usr/bin/gm convert "$out/g.png" -monochrome "$out/one-bit.tga"
rm -f "$out/g.png"
