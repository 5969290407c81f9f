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
bin=${1:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
n=${BENCH_FILES:-50}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_watermark}
jobs=${BENCH_JOBS:-$(nproc)}
src=$work/src
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
text='Tervalon 2026 - all rights reserved'

for tool in convert vips; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }
[ -f "$font" ] || { echo "missing: $font" >&2; exit 1; }

# ---- the batch and the logo, made once ---------------------------------------
. "$here/batch_lib.sh"
make_batch "$src" "$n" "$jobs" 6000x4000 1500x1000
files=$(find "$src" -name 'p*.jpg' | sort | head -n "$n")
logo=$work/logo.png
[ -f "$logo" ] || convert -size 600x300 -seed 3 plasma:fractal -fill white -font "$font" -pointsize 90 \
  -gravity center -annotate +0+0 LOGO -depth 8 "$logo"

# ---- measuring -------------------------------------------------------------

dravik() {
  out=$work/out_dravik
  rm -rf "$out" "$work/temp"
  mkdir -p "$out"
  printf '%s\r\n' $files > "$work/list.txt"
  utf16 "$work/list.txt"
  {
    printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=JPG\r\n' "$work" "$work"
    printf 'Cpu_priority=4\r\nDest_path=%s\r\n[JPG]\r\nQuality=85\r\n' "$out"
  } > "$work/job.cfg"
  utf16 "$work/job.cfg"
  printf 'Watermark3(%s;50;50;60;100;0;0)\r\nText_watermark2(%s;50;90;100;DejaVu Sans;120;255;255;255;2;2;2;2;0;0;0;0)\r\n' \
    "$logo" "$text" > "$work/job.act"
  utf16 "$work/job.act"
  r=$(measure "$bin/Dravik8" 1 "$work/job.cfg" "$work/job.act" "$work/run.log")
  made=$(find "$out" -type f | wc -l)
  [ "$made" -eq "$n" ] || echo "  (Dravik8 wrote $made of $n files; see $work/run.log: its figures do not count)" >&2
  echo "$r"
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
  # The layers: the logo at 60 % opacity, the text white through its coverage.
  [ -f "$work/logo60.v" ] || vips bandjoin_const "$logo" "$work/logo60.v" 153
  [ -f "$work/text.v" ] || {
    vips text "$work/mask.v" "$text" --fontfile "$font" --font "DejaVu Sans 120" --dpi 72
    vips linear "$work/mask.v" "$work/white.v" 0 255
    vips bandjoin "$work/white.v $work/white.v $work/white.v $work/mask.v" "$work/text.v"
  }
  VIPS_CONCURRENCY=1 measure sh -c '
    o=$1; j=$2; w=$3; shift 3
    printf "%s\n" "$@" | xargs -P "$j" -I{} sh -c '\''
      b=$(basename "$1" .jpg); t=$2/$b
      vips composite2 "$1" "$3/logo60.v" "$t.1.v" over --x 2700 --y 1850 &&
      vips composite2 "$t.1.v" "$3/text.v" "$t.jpg[Q=85]" over --x 1200 --y 3540
      rm -f "$t".?.v'\'' sh {} "$o" "$w"' sh "$out" "$jobs" "$work" $files
}

r=$(dravik); sec_dravik=${r% *}; mem_dravik=${r#* }
r=$(im); sec_im=${r% *}; mem_im=${r#* }
r=$(vipsr); sec_vips=${r% *}; mem_vips=${r#* }

echo "JPEG -> PNG logo watermark + text watermark -> JPEG ($n files, $jobs processes/workers)"
printf '  %-10s %9s %9s %11s\n' tool files/s peak_MiB vs_best_peer
best_fps=0
for t in im vips; do
  eval "s=\$sec_$t"
  fps=$(echo "$n $s" | awk '{printf "%.2f", $1 / $2}')
  better=$(echo "$fps $best_fps" | awk '{print ($1 > $2) ? 1 : 0}')
  [ "$better" = 1 ] && best_fps=$fps
done
for t in dravik im vips; do
  eval "s=\$sec_$t m=\$mem_$t"
  fps=$(echo "$n $s" | awk '{printf "%.2f", $1 / $2}')
  ratio=$(echo "$fps $best_fps" | awk '{printf "%.2fx", $1 / $2}')
  printf '  %-10s %9s %9s %11s\n' "$t" "$fps" "$m" "$ratio"
done
