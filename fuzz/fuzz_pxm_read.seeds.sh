#!/bin/sh
# P1 to P6 at 1, 8 and 16 bits, with a comment and a maximum of 100.
set -eu
out=$1
im=/usr/bin/convert
$im -size 9x5 gradient:red-blue -swirl 60 "$out/g.png"
$im "$out/g.png" -monochrome -compress none "pbm:$out/p1.pbm"
$im "$out/g.png" -monochrome "pbm:$out/p4.pbm"
$im "$out/g.png" -colorspace gray -compress none "pgm:$out/p2.pgm"
$im "$out/g.png" -colorspace gray -depth 16 "pgm:$out/p5-16.pgm"
$im "$out/g.png" -compress none "ppm:$out/p3.ppm"
$im "$out/g.png" -depth 16 "ppm:$out/p6-16.ppm"
printf 'P6\n# a comment\n2 1\n100\n\001\002\003\144\000\050' > "$out/p6-100.ppm"
rm -f "$out/g.png"
