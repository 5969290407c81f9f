#!/bin/sh
# Wireless bitmaps with one- and two-byte sizes.
set -eu
out=$1
/usr/bin/convert -size 13x7 pattern:checkerboard -monochrome "wbmp:$out/small.wbmp"
/usr/bin/convert -size 200x3 gradient:white-black -monochrome "wbmp:$out/wide.wbmp"
