#!/bin/sh
# Small X11 pixmaps (one and two characters a pixel, names, hex of 8 and 16
# bits, a transparent colour) and bitmaps (bytes and X10 words).
set -eu
out=$1
im=/usr/bin/convert
$im -size 13x7 gradient:red-blue -swirl 60 "$out/g.png"
$im "$out/g.png" -colors 12 -depth 8 "$out/hex8.xpm"
$im "$out/g.png" -colors 12 "$out/hex16.xpm"
$im -size 9x5 xc:none -fill red -draw 'rectangle 2,1 6,3' -fill white -draw 'point 1,1' "$out/names.xpm"
$im "$out/g.png" -colors 200 -depth 8 ppm:- | ppmtoxpm -hexonly > "$out/two-characters.xpm" 2>/dev/null
pgmramp -lr 11 3 | ppmtoxpm > "$out/greys.xpm" 2>/dev/null
$im "$out/g.png" -monochrome "$out/bytes.xbm"
$im "$out/g.png" -monochrome pbm:- | pbmtoxbm -x10 > "$out/words.xbm"
rm -f "$out/g.png"
