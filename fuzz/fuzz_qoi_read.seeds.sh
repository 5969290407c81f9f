#!/bin/sh
# QOI files of every chunk kind: RGB, RGBA, runs, index and diff chunks.
set -eu
out=$1
im=/usr/bin/convert
$im -seed 3 -size 13x7 plasma:red-blue -depth 8 "$out/rgb.png"
$im -size 13x7 gradient:red-blue \( -size 13x7 gradient:white-black \) -alpha off -compose copy_opacity -composite \
  PNG32:"$out/rgba.png"
$im -size 40x3 xc:teal -fill orange -draw 'point 20,1' -depth 8 "$out/runs.png"
for f in rgb rgba runs; do
  /usr/bin/qoiconv "$out/$f.png" "$out/$f.qoi" >/dev/null
  rm -f "$out/$f.png"
done
