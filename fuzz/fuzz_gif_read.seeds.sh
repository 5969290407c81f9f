#!/bin/sh
# Still and animated GIFs: tables global and local, interlaced, transparent,
# each disposal, frames at offsets.
set -eu
out=$1
im=/usr/bin/convert
$im -size 13x7 gradient:red-blue -swirl 60 +dither -colors 50 "$out/still.gif"
$im -size 13x7 gradient:red-blue -interlace GIF +dither -colors 7 "$out/interlaced.gif"
$im -size 13x7 gradient:red-blue -alpha set -channel A -fx 'i<6?0:1' +channel "$out/transparent.gif"
$im -size 13x7 pattern:checkerboard -monochrome "$out/one-bit.gif"
$im -dispose none -page 16x12+0+0 -size 16x12 xc:red -dispose background -page +3+2 -size 5x4 xc:lime \
  -dispose previous -page +8+5 -size 6x6 xc:none -fill blue -draw 'circle 3,3 3,1' \
  -dispose none -page +1+1 -size 9x3 gradient:white-black -loop 0 "$out/animation.gif"
