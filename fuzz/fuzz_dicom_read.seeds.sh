#!/bin/sh
# DICOM files in the native syntaxes, lossless and baseline JPEG, RLE and JPEG
# 2000, grey and colour, made from small pictures by dcmtk and GDCM.
set -eu
out=$1
im=/usr/bin/convert
t=$(mktemp -d)
$im -size 21x13 gradient:black-white -depth 8 "BMP3:$t/g.bmp"
$im -size 17x11 gradient:red-blue -depth 8 -type TrueColor "BMP3:$t/c.bmp"
img2dcm -i BMP "$t/g.bmp" "$out/gray.dcm"
img2dcm -i BMP "$t/c.bmp" "$out/rgb.dcm"
for f in gray rgb; do
  dcmconv +ti "$out/$f.dcm" "$out/$f-implicit.dcm"
  dcmconv +tb "$out/$f.dcm" "$out/$f-big.dcm"
  dcmcjpeg +e1 "$out/$f.dcm" "$out/$f-lossless.dcm"
  dcmcjpeg +el +sv 7 +pt 1 "$out/$f.dcm" "$out/$f-sv7.dcm"
  dcmcjpeg +eb "$out/$f.dcm" "$out/$f-baseline.dcm"
  dcmcjpeg +e1 +fs 1 -ot "$out/$f.dcm" "$out/$f-frags.dcm"
  dcmcrle "$out/$f.dcm" "$out/$f-rle.dcm"
  gdcmconv --j2k "$out/$f.dcm" "$out/$f-j2k.dcm" || true
done
rm -rf "$t"
