#!/bin/sh
# Watermark speed: a batch of photo-like 24-megapixel JPEGs (made once and
# kept) gets a PNG logo laid over its centre at 60 % and a line of white text
# near its foot, to JPEG at quality 85: Dravik8 with all its workers beside
# ImageMagick (composite dissolve and annotate in one convert) and libvips'
# vips, the peers as one process per core over slices of the batch. Prints
# files per second, peak memory (all processes of a run together) and the
# ratios against the best peer. vips composites a logo and a text layer made
# once, so its figure leaves out the text rendering the others do per file.
#
#   sh bench/watermark_batch.sh [build/bin]
# Environment: BENCH_FILES (50), BENCH_DIR (kept batch and outputs),
# BENCH_JOBS (logical processors).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
text='Tervalon 2026 - all rights reserved'
[ -f "$font" ] || { echo "missing: $font" >&2; exit 1; }

# ---- the batch and the logo, made once ---------------------------------------
. "$here/batch_lib.sh"
batch_setup "${1:-$here/../build/bin}" watermark convert vips
logo=$work/logo.png
[ -f "$logo" ] || convert -size 600x300 -seed 3 plasma:fractal -fill white -font "$font" -pointsize 90 \
  -gravity center -annotate +0+0 LOGO -depth 8 "$logo"

# ---- measuring -------------------------------------------------------------

dravik() {
  printf 'Watermark3(%s;50;50;60;100;0;0)\r\nText_watermark2(%s;50;90;100;DejaVu Sans;120;255;255;255;2;2;2;2;0;0;0;0)\r\n' \
    "$logo" "$text" > "$work/job.act"
  dravik_batch
}

im() {
  out=$work/out_im; rm -rf "$out"; mkdir -p "$out"
  MAGICK_THREAD_LIMIT=1 measure sh -c '
    o=$1; j=$2; logo=$3; font=$4; text=$5; shift 5
    printf "%s\n" "$@" | xargs -P "$j" -I{} sh -c '\''
      convert "$1" "$3" -geometry +2700+1850 -compose dissolve -define compose:args=60 -composite \
        -compose over -font "$4" -density 72 -pointsize 120 -fill white -gravity north \
        -annotate +0+3540 "$5" -quality 85 "$2/$(basename "$1")"'\'' sh {} "$o" "$logo" "$font" "$text"' \
    sh "$out" "$jobs" "$logo" "$font" "$text" $files
}

vipsr() {
  out=$work/out_vips; rm -rf "$out"; mkdir -p "$out"
  # The layers, each RGB with an alpha band as composite2 wants them: the logo at
  # 60 % of its own opacity, the text white through its coverage.
  [ -f "$work/logo60.v" ] || {
    if [ "$(vipsheader -f bands "$logo")" = 4 ]; then
      vips extract_band "$logo" "$work/logo_rgb.v" 0 --n 3
      vips extract_band "$logo" "$work/logo_a.v" 3
      vips linear "$work/logo_a.v" "$work/logo_a60.v" 0.6 0 --uchar
      vips bandjoin "$work/logo_rgb.v $work/logo_a60.v" "$work/logo60.v"
    else
      vips bandjoin_const "$logo" "$work/logo60.v" 153
    fi
  }
  [ -f "$work/text.v" ] || {
    vips text "$work/mask.v" "$text" --fontfile "$font" --font "DejaVu Sans 120" --dpi 72
    vips linear "$work/mask.v" "$work/white.v" 0 255 --uchar
    vips bandjoin "$work/white.v $work/white.v $work/white.v $work/mask.v" "$work/text4.v"
    vips copy "$work/text4.v" "$work/text.v" --interpretation srgb
  }
  tx=$(( (6000 - $(vipsheader -f width "$work/text.v")) / 2 ))  # centred, as -gravity north puts it
  VIPS_CONCURRENCY=1 measure sh -c '
    o=$1; j=$2; w=$3; x=$4; shift 4
    printf "%s\n" "$@" | xargs -P "$j" -I{} sh -c '\''
      b=$(basename "$1" .jpg); t=$2/$b
      vips composite2 "$1" "$3/logo60.v" "$t.1.v" over --x 2700 --y 1850 &&
      vips composite2 "$t.1.v" "$3/text.v" "$t.jpg[Q=85]" over --x "$4" --y 3540
      rm -f "$t".?.v'\'' sh {} "$o" "$w" "$x"' sh "$out" "$jobs" "$work" "$tx" $files
}

r=$(dravik); sec_dravik=${r% *}; mem_dravik=${r#* }
r=$(im); sec_im=${r% *}; mem_im=${r#* }
r=$(vipsr); sec_vips=${r% *}; mem_vips=${r#* }

result_table "JPEG -> PNG logo watermark + text watermark -> JPEG ($n files, $jobs processes/workers)" im vips
