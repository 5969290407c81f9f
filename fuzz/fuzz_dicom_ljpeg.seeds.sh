#!/bin/sh
# Lossless JPEG frames (several predictors, a point transform, colour) taken out
# of dcmtk's DICOM files.
set -eu
out=$1
im=/usr/bin/convert
t=$(mktemp -d)
$im -size 21x13 gradient:black-white -depth 8 "BMP3:$t/g.bmp"
$im -size 17x11 gradient:red-blue -depth 8 -type TrueColor "BMP3:$t/c.bmp"
img2dcm -i BMP "$t/g.bmp" "$t/gray.dcm"
img2dcm -i BMP "$t/c.bmp" "$t/rgb.dcm"
for f in gray rgb; do
  for opt in "+e1" "+el +sv 4 +pt 2" "+el +sv 7"; do
    n=$(echo "$opt" | tr -dc '0-9a-z')
    dcmcjpeg $opt "$t/$f.dcm" "$t/$f-$n.dcm"
    /usr/bin/python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
s = d.find(b"\xff\xd8\xff"); e = d.rfind(b"\xff\xd9")
open(sys.argv[2], "wb").write(d[s:e + 2])' "$t/$f-$n.dcm" "$out/$f-$n.jpg"
  done
done
rm -rf "$t"
