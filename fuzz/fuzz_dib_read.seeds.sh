#!/bin/sh
# Packed DIBs (bitmap files without their 14-byte file header) of every depth and
# bit-field layout ImageMagick writes, and two YUV frames.
set -eu
out=$1
i=0
for args in "-type bilevel" "-colors 16 -type palette" "-colors 200 -type palette" \
  "-define bmp:subtype=RGB565" "-define bmp:subtype=RGB555" "-type truecolor" \
  "-alpha on -define bmp:subtype=ARGB8888"; do
  i=$((i + 1))
  # shellcheck disable=SC2086
  /usr/bin/convert -size 13x6 gradient:red-blue -swirl 90 $args "bmp:$out/full$i.bmp"
  tail -c +15 "$out/full$i.bmp" >"$out/dib$i.bin"
  rm "$out/full$i.bmp"
done
# A 40-byte header for 4 x 2 pixels with the code in the compression field, then the frame.
yuv() {
  printf '\050\000\000\000\004\000\000\000\002\000\000\000\001\000\020\000%s' "$1"
  printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
  printf '\020\200\353\200\121\132\121\360\353\200\020\200\121\132\121\360\020\200\353\200\121\132\121\360'
}
yuv YUY2 >"$out/yuy2.bin"
yuv IYU2 >"$out/iyu2.bin"
