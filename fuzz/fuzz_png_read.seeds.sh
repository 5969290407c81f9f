#!/bin/sh
# Small PNGs of every colour type, depth and interlacing the reader handles.
set -eu
out=$1
im=/usr/bin/convert
src="-seed 7 -size 37x23 plasma:"
alpha="$src ( -size 37x23 gradient:white-black ) -compose CopyOpacity -composite"
for d in 1 2 4 8 16; do
  $im $src -colorspace Gray -depth $d -define png:color-type=0 -define png:bit-depth=$d "$out/gray$d.png"
done
for d in 8 16; do
  $im $alpha -colorspace Gray -depth $d -define png:color-type=4 "$out/grayalpha$d.png"
  $im $src -depth $d -define png:color-type=2 "$out/rgb$d.png"
  $im $alpha -depth $d -define png:color-type=6 "$out/rgba$d.png"
  $im $alpha -depth $d -define png:color-type=6 -interlace PNG "$out/rgba$d-interlaced.png"
done
for n in 2:1 4:2 16:4 200:8; do
  $im $src -depth 8 +dither -colors "${n%:*}" -define png:exclude-chunks=bKGD -define png:bit-depth="${n#*:}" \
    -define png:color-type=3 "$out/palette${n#*:}.png"
done
$im $src -depth 8 +dither -colors 2 -define png:exclude-chunks=bKGD -define png:bit-depth=1 -define png:color-type=3 \
  -interlace PNG "$out/palette1-interlaced.png"
$im $alpha -depth 8 -channel A -threshold 50% +channel +dither -colors 60 "PNG8:$out/palette-trns.png"
$im $alpha -depth 8 -channel A -threshold 50% +channel -define png:color-type=2 "$out/rgb-trns.png"
$im $src -depth 8 -units PixelsPerCentimeter -density 37.8 -set comment "seed text" "$out/text-phys.png"
