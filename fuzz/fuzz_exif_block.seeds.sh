#!/bin/sh
# EXIF blocks (the TIFF part of an APP1 payload, which the target prefixes) in both byte orders, with and
# without GPS data and a thumbnail, as ExifTool writes them.
set -eu
out=$1
im=/usr/bin/convert
$im -size 24x16 gradient:red-blue "$out/t.jpg"
$im -size 8x8 gradient:green-blue "$out/thumb.jpg"
for order in II MM; do
  cp "$out/t.jpg" "$out/a.jpg"
  exiftool -q -overwrite_original -ExifByteOrder=$order -Make=Acme -Model=M -DateTimeOriginal="2023:05:15 12:34:56" \
    -ExposureTime=0.01 -FNumber=4 -ISO=200 -UserComment=note -XPTitle=T -GPSLatitude=10.5 -GPSLatitudeRef=N \
    -GPSLongitude=20.25 -GPSLongitudeRef=W -GPSAltitude=3 "-ThumbnailImage<=$out/thumb.jpg" \
    -IPTC:Keywords=k "$out/a.jpg"
  exiftool -q -b -EXIF "$out/a.jpg" > "$out/exif-$order.bin"
  exiftool -q -b -IPTC "$out/a.jpg" > "$out/iptc-$order.bin" || true
done
cp /usr/share/color/icc/ghostscript/default_gray.icc "$out/gray.icc" 2>/dev/null || true
rm -f "$out/t.jpg" "$out/a.jpg" "$out/thumb.jpg"
