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
bin=${1:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
n=${BENCH_FILES:-50}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_edit_chain}
jobs=${BENCH_JOBS:-$(nproc)}
src=$work/src

for tool in convert mogrify vips; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }

# ---- the batch, made once ------------------------------------------------
mkdir -p "$src"
have=$(find "$src" -name 'p*.jpg' | wc -l)
if [ "$have" -lt "$n" ]; then
  echo "making $n photo-like 6000x4000 JPEGs in $src ..."
  base=$work/base.png
  [ -f "$base" ] || convert -seed 7 -size 1500x1000 plasma:fractal -blur 0x3 -resize 6000x4000! \
    -attenuate 0.35 +noise Gaussian "$base"
  i=0
  while [ $i -lt "$n" ]; do
    printf '%s\n' $i
    i=$((i + 1))
  done | xargs -P "$jobs" -I{} sh -c '
    i={}; f=$(printf "%s/p%04d.jpg" "$1" "$i")
    [ -f "$f" ] || convert "$2" -roll +$((i * 97))+$((i * 61)) -quality 92 "$f"' sh "$src" "$base"
fi
files=$(find "$src" -name 'p*.jpg' | sort | head -n "$n")

# ---- measuring -------------------------------------------------------------
. "$here/batch_lib.sh"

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
  printf 'resize2(50;50;-1;4;1;1;0;0)\r\nrotate(90;0;0;0)\r\ncrop(100;100;100;100)\r\nadd_border(20;255;255;255;0)\r\n' \
    > "$work/job.act"
  utf16 "$work/job.act"
  r=$(measure "$bin/Dravik8" 1 "$work/job.cfg" "$work/job.act" "$work/run.log")
  made=$(find "$out" -type f | wc -l)
  [ "$made" -eq "$n" ] || echo "  (Dravik8 wrote $made of $n files; see $work/run.log: its figures do not count)" >&2
  echo "$r"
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

echo "JPEG -> resize 50 %, rotate 90, crop, border -> JPEG ($n files, $jobs processes/workers)"
printf '  %-10s %9s %9s %11s\n' tool files/s peak_MiB vs_best_peer
best_fps=0; best_mem=0; best=
for t in im vips; do
  eval "s=\$sec_$t m=\$mem_$t"
  fps=$(echo "$n $s" | awk '{printf "%.2f", $1 / $2}')
  better=$(echo "$fps $best_fps" | awk '{print ($1 > $2) ? 1 : 0}')
  [ "$better" = 1 ] && { best_fps=$fps; best_mem=$m; best=$t; }
done
for t in dravik im vips; do
  eval "s=\$sec_$t m=\$mem_$t"
  fps=$(echo "$n $s" | awk '{printf "%.2f", $1 / $2}')
  ratio=$(echo "$fps $best_fps" | awk '{printf "%.2fx", $1 / $2}')
  printf '  %-10s %9s %9s %11s\n' "$t" "$fps" "$m" "$ratio"
done
echo "  Dravik8 memory / ImageMagick: $(echo "$mem_dravik $mem_im" | awk '{printf "%.2f", $1 / $2}')"
