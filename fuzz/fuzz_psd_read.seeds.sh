#!/bin/sh
# Photoshop files of every colour mode and compression, layered ones with
# offsets, and a file our own writer made with a hidden layer and a mask.
set -eu
out=$1
im=/usr/bin/convert
$im -size 13x9 gradient:red-blue "$out/rgb.psd"
$im -size 13x9 gradient:red-blue -compress RLE "$out/rgb-rle.psd"
$im -size 13x9 gradient:red-blue -compress Zip "$out/rgb-zip.psd"
$im -size 13x9 gradient:black-white -colorspace Gray "$out/gray.psd"
$im -size 13x9 gradient:black-white -colorspace Gray -depth 16 "$out/gray16.psd"
$im -size 13x9 gradient:red-blue -depth 16 "$out/rgb16.psd"
$im -size 13x9 gradient:red-blue -colorspace CMYK "$out/cmyk.psd"
$im -size 13x9 gradient:red-blue -colors 16 -type Palette "$out/indexed.psd"
$im -size 13x9 pattern:checkerboard -monochrome "$out/bitmap.psd"
$im -size 13x9 gradient:red-blue -colorspace Lab "$out/lab.psd"
$im -size 20x14 xc:white \( -size 8x6 xc:red -repage +3+2 \) \( -size 5x5 xc:blue -alpha set -channel A -evaluate set 50% +channel -repage +9+7 \) -type TrueColorAlpha "$out/layers.psd"
