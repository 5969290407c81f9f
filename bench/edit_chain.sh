#!/bin/sh
# Editing-chain speed: a batch of photo-like 24-megapixel JPEGs (made once and
# kept) goes through resize 50 % (Lanczos), rotate 90, a crop of 100 pixels on
# every side and a 20-pixel white border, to JPEG at quality 85: Dravik8 with
# all its workers beside ImageMagick's mogrify and libvips' vips, the peers as
# one process per core over slices of the batch. Prints files per second,
# peak memory (all processes of a run together) and the ratios against the
# best peer.
#
#   sh bench/edit_chain.sh [build/bin]
# Environment: BENCH_FILES (50), BENCH_DIR (kept batch and outputs),
# BENCH_JOBS (logical processors).
set -eu

here=$(cd "$(dirname "$0")" && pwd)

# ---- the batch, made once ------------------------------------------------
. "$here/batch_lib.sh"
batch_setup "${1:-$here/../build/bin}" edit_chain convert mogrify vips

# ---- measuring -------------------------------------------------------------

dravik() {
  printf 'resize2(50;50;-1;4;1;1;0;0)\r\nrotate(90;0;0;0)\r\ncrop(100;100;100;100)\r\nadd_border(20;255;255;255;0)\r\n' \
    > "$work/job.act"
  dravik_batch
}

im() {
  out=$work/out_im; rm -rf "$out"; mkdir -p "$out"
  MAGICK_THREAD_LIMIT=1 measure sh -c '
    o=$1; j=$2; per=$3; shift 3
    printf "%s\n" "$@" | xargs -P "$j" -n "$per" mogrify -path "$o" -filter Lanczos -resize 50% -rotate -90 \
      -shave 100x100 -bordercolor white -border 20 -quality 85' sh \
    "$out" "$jobs" $(( (n + jobs - 1) / jobs )) $files
}

vipsr() {
  out=$work/out_vips; rm -rf "$out"; mkdir -p "$out"
  VIPS_CONCURRENCY=1 measure sh -c '
    o=$1; j=$2; shift 2
    printf "%s\n" "$@" | xargs -P "$j" -I{} sh -c '\''
      b=$(basename "$1" .jpg); t=$2/$b
      vips resize "$1" "$t.1.v" 0.5 --kernel lanczos3 && vips rot "$t.1.v" "$t.2.v" d270 &&
      w=$(vipsheader -f width "$t.2.v") && h=$(vipsheader -f height "$t.2.v") &&
      vips crop "$t.2.v" "$t.3.v" 100 100 $((w - 200)) $((h - 200)) &&
      vips embed "$t.3.v" "$t.jpg[Q=85]" 20 20 $((w - 160)) $((h - 160)) --extend background --background "255 255 255"
      rm -f "$t".?.v'\'' sh {} "$o"' sh "$out" "$jobs" $files
}

r=$(dravik); sec_dravik=${r% *}; mem_dravik=${r#* }
r=$(im); sec_im=${r% *}; mem_im=${r#* }
r=$(vipsr); sec_vips=${r% *}; mem_vips=${r#* }

result_table "JPEG -> resize 50 %, rotate 90, crop, border -> JPEG ($n files, $jobs processes/workers)" im vips
echo "  Dravik8 memory / ImageMagick: $(echo "$mem_dravik $mem_im" | awk '{printf "%.2f", $1 / $2}')"
