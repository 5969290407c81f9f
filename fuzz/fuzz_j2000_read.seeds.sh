#!/bin/sh
# Small JPEG 2000 files from OpenJPEG's encoder: gray and colour, JP2 and code
# streams, lossy, tiled, sub-sampled chroma, and colour with opacity.
set -eu
out=$1
im=/usr/bin/convert
$im -seed 2 -size 40x33 plasma:fractal -depth 8 "$out/c.ppm"
$im "$out/c.ppm" -colorspace gray "$out/g.pgm"
$im "$out/c.ppm" -alpha set -channel A -evaluate set 50% +channel "$out/a.png"
opj_compress -i "$out/c.ppm" -o "$out/rgb.jp2" >/dev/null
opj_compress -i "$out/g.pgm" -o "$out/gray.j2k" >/dev/null
opj_compress -i "$out/c.ppm" -o "$out/lossy.j2k" -r 30 -p RLCP >/dev/null
opj_compress -i "$out/c.ppm" -o "$out/tiles.jp2" -t 16,16 -n 3 >/dev/null
opj_compress -i "$out/a.png" -o "$out/alpha.jp2" >/dev/null
$im -size 40x34 -depth 8 xc:gray50 "gray:$out/y.gray"
$im -size 20x17 -depth 8 xc:gray60 "gray:$out/c.gray"
cat "$out/y.gray" "$out/c.gray" "$out/c.gray" > "$out/ycc.raw"
opj_compress -i "$out/ycc.raw" -o "$out/ycc420.j2k" -F 40,34,3,8,u@1x1:2x2:2x2 -n 3 >/dev/null
rm -f "$out"/*.ppm "$out"/*.pgm "$out"/*.png "$out"/*.gray "$out"/*.raw
