#!/bin/sh
# Animated GIF from many files: N photo-like 640 x 480 PNGs (made once and kept)
# become the frames of one GIF, by Dravik8 with all files into one output file
# ([Multipage] Option 2), by ImageMagick's convert and by GraphicsMagick's
# gm convert. Prints frames per second for each, and for Dravik8 the time of
# its first and last 50 frames from the run log: a file rewritten for every
# new frame makes the last ones slower than the first.
#
#   sh bench/gif_frames.sh [build/bin]
# Environment: BENCH_FILES (300), BENCH_DIR (kept frames and outputs).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
n=${BENCH_FILES:-300}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_gif_frames}
src=$work/src
for tool in convert gm iconv; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }
. "$here/batch_lib.sh"

mkdir -p "$src"
base=$work/base.png
[ -f "$base" ] || convert -seed 7 -size 160x120 plasma:fractal -blur 0x3 -resize '640x480!' \
  -attenuate 0.35 +noise Gaussian "$base"
i=0
while [ $i -lt "$n" ]; do
  f=$(printf '%s/f%04d.png' "$src" "$i")
  [ -f "$f" ] || convert "$base" -roll +$((i * 7))+$((i * 3)) "PNG24:$f"
  i=$((i + 1))
done
files=$(find "$src" -name 'f*.png' | sort | head -n "$n")

# Dravik8, one worker for the one shared output file.
out=$work/out_dravik
# The engine appends to a log it finds: each run starts with none.
rm -rf "$out" "$work/temp" "$work/run.log"
mkdir -p "$out"
printf '%s\r\n' $files > "$work/list.txt"
utf16 "$work/list.txt"
printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=GIF\r\nDest_path=%s\r\n[Multipage]\r\nOption=2\r\n' \
  "$work" "$work" "$out" > "$work/job.cfg"
utf16 "$work/job.cfg"
r_dravik=$(measure "$bin/Dravik8" 1 "$work/job.cfg" "$work/run.log")
made=$(identify -format '%p\n' "$out"/*.gif 2>/dev/null | wc -l)
[ "$made" -eq "$n" ] || echo "  (Dravik8 wrote $made of $n frames; see $work/run.log)" >&2
# Seconds of the first and the last 50 files, from their processing times.
times=$(iconv -f UTF-16LE -t UTF-8 "$work/run.log" | tr -d '\r' | sed -n 's/.*Processing time: \([0-9.,]*\) sec.*/\1/p' | tr , .)
first=$(echo "$times" | head -n 50 | awk '{s += $1} END {printf "%.2f", s}')
last=$(echo "$times" | tail -n 50 | awk '{s += $1} END {printf "%.2f", s}')

r_im=$(MAGICK_THREAD_LIMIT=1 measure convert $files "$work/out_im.gif")
r_gm=$(OMP_NUM_THREADS=1 measure gm convert $files "$work/out_gm.gif")

echo "GIF of $n frames of 640 x 480 (each tool one process, one thread)"
printf '  %-8s %9s %9s %10s\n' tool seconds frames/s peak_MiB
for t in dravik im gm; do
  eval "set -- \$r_$t"
  printf '  %-8s %9s %9s %10s\n' "$t" "$1" "$(echo "$n $1" | awk '{printf "%.2f", $1 / $2}')" "$2"
done
echo "  Dravik8 first 50 frames: ${first} s, last 50 frames: ${last} s"
