#!/bin/sh
# Small TIFFs of every compression, layout and depth the reader handles.
set -eu
out=$1
im=/usr/bin/convert
$im -size 37x23 gradient:red-blue "$out/g.png"
for c in None LZW Zip RLE JPEG; do
  $im "$out/g.png" -compress $c "$out/rgb-$c.tif"
  $im "$out/g.png" -colorspace Gray -compress $c "$out/gray-$c.tif"
done
for c in Fax Group4; do $im "$out/g.png" -monochrome -compress $c "$out/bw-$c.tif"; done
$im "$out/g.png" -define tiff:tile-geometry=16x16 -compress LZW "$out/tiled.tif"
$im "$out/g.png" -depth 16 -interlace plane "$out/planar16.tif"
$im "$out/g.png" -colors 16 -type Palette "$out/palette.tif"
$im "$out/g.png" -colorspace CMYK "$out/cmyk.tif"
$im "$out/g.png" -endian MSB "$out/msb.tif"
$im "$out/g.png" "$out/g.png" "$out/multi.tif"
rm -f "$out/g.png"
