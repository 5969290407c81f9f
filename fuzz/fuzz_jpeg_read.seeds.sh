#!/bin/sh
# Small JPEGs of every colour space, sampling, coding and metadata the reader handles.
set -eu
out=$1
im=/usr/bin/convert
$im -size 37x23 gradient:red-blue "$out/g.png"
$im "$out/g.png" -quality 80 "$out/base420.jpg"
$im "$out/g.png" -sampling-factor 2x1 "$out/base422.jpg"
$im "$out/g.png" -sampling-factor 1x1 -interlace Plane "$out/prog444.jpg"
$im "$out/g.png" -colorspace Gray "$out/gray.jpg"
$im "$out/g.png" -colorspace Gray -interlace Plane "$out/grayprog.jpg"
$im "$out/g.png" -colorspace CMYK "$out/cmyk.jpg"
$im "$out/g.png" -define jpeg:colorspace=2 "$out/rgb.jpg"
$im "$out/g.png" -define jpeg:arithmetic-coding=true "$out/arith.jpg"
$im "$out/g.png" -define jpeg:restart-interval=1 "$out/restart.jpg"
cp "$out/base420.jpg" "$out/exif.jpg"
exiftool -q -overwrite_original -Make=Seed -Orientation#=6 -Comment=seed -XMP-dc:Title=seed \
  -IPTC:Keywords=seed "-ThumbnailImage<=$out/gray.jpg" "$out/exif.jpg" || true
rm -f "$out/g.png"
