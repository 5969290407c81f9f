#!/bin/sh
# Action chains: the chain file the front end writes for a job, and one chain
# per keyword with values a user would pick, as UTF-16 LE with a byte-order
# mark, so that every keyword is in the corpus from the start.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$(dirname "$0")/project_files.sh" "$work"
cp "$work/chain.act" "$out/job.act"
# The picture of the watermark lines: the target writes it there.
pic=${TMPDIR:-/tmp}/tervalon-fuzz-mark.png
n=0
while IFS= read -r line; do
  n=$((n + 1))
  printf '%s\r\n' "$line" | { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE; } > "$out/line$n.act"
done <<EOF2
image_replace($pic;$pic)
exposure(20)
upscale(2;1)
jpeg_resize(2;80)
auto_contrast
auto_enhance(30)
point(2;2;0;0;255;0;0;3)
line(1;1;5;5;0;0;255;1;1)
rectangle(1;1;5;4;0;255;0;0;1;1;1;0;0)
ellipse(1;1;5;4;0;255;0;0;1;1;1;0;0)
stylize(3)
stylize2(2;40)
auto_rotate(255;255;255;1;1;2)
auto_crop(1;0;255;255;255;10)
split(2;2)
separate_rgb(1;1;0)
separate_cmyk(1;0;1;0)
auto_colors
invert
square(1;255;255;255;1)
canvas_size(20;30;5;0;0;0)
resize(20;30;0;1;0;0)
canvas_size2(2;3;300;3;1;5;0;0;0)
clone(20;30;300;1;1;2;2;0;0;0;1)
resize2(0;30;-1;1;1;3;0;0)
bc(10;20)
gamma(1,5)
blur(2)
add_border(2;255;0;0;0;1)
color_replace(255;0;0;0;255;0;30)
crop(1;1;2;2)
hue_sat(30;20)
hls(30;20;10)
hsv(30;20;10)
mirror(1)
rgb(10;-10;5)
rotate(45;255;255;255;-1)
add_shadow(3;4;0;0;0;255;255;255)
add_shadow2(3;4;0;0;0;255;255;255;1;1)
sharpen(30)
auto_sharp
auto_white
white_balance(240;230;220)
unsharp_mask(40)
remove_noise(3;1)
convert_to_black_white(4;128)
CHANGE_TO(16)
CHANGE_TO_256
CHANGE_TO_GRAY24
CHANGE_TO_NEGATIVE
remove_distortion(10)
jpeg_repair(80;3)
photo_filter(0;255;128;0;40;1)
replace_background($pic;1;255;255;255;20)
gaussian_blur(3)
split_blur(2)
color_noise(20)
mono_noise(20)
antialias(50)
fisheye(30)
lightness(20)
darkness(20)
mosaic(3)
twist(30)
tile(2)
trace(3)
solorize(128)
posterize(4)
ripple_random(3)
ripple_tooth(3)
ripple_triangle(3)
spray(3)
static_background($pic;50;50;100;0;0;0;0;0)
watermark($pic;50;50;80;0;0;0;0;30)
text_watermark(Tervalon;50;50;100;DejaVu Sans;12;0;0;0;1;0;0;0;0;0)
watermark2($pic;50;50;80;50;0)
text_watermark2(Page #;10;10;100;DejaVu Sans;-2;255;255;255;0;1;0;0;0;15;0;1)
watermark3($pic;50;50;80;50;30;0)
watermark4($pic;50;50;80;50;0;0;30)
EOF2
