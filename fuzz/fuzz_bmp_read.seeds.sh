#!/bin/sh
# Small BMPs of every header version, depth and compression the reader handles.
set -eu
out=$1
im=/usr/bin/convert
$im -size 13x7 gradient:red-blue -swirl 60 "$out/g.png"
for v in bmp bmp3 bmp2; do
  $im "$out/g.png" $v:"$out/$v-24.bmp"
  $im "$out/g.png" +dither -colors 200 -type palette -compress none $v:"$out/$v-8.bmp"
  $im "$out/g.png" +dither -colors 12 -type palette $v:"$out/$v-4.bmp"
  $im "$out/g.png" -monochrome $v:"$out/$v-1.bmp"
done
$im "$out/g.png" +dither -colors 200 -type palette -compress RLE bmp3:"$out/rle8.bmp"
$im "$out/g.png" +dither -colors 2 -type palette bmp3:"$out/two-colours.bmp"
$im "$out/g.png" -define bmp:subtype=RGB565 "$out/565.bmp"
$im "$out/g.png" -alpha set -channel A -fx 'i/w' +channel "$out/alpha-v5.bmp"
$im "$out/g.png" -alpha set -channel A -fx 'i/w' +channel -define bmp3:alpha=true bmp3:"$out/alpha-info.bmp"
rm -f "$out/g.png"
