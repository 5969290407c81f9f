#!/bin/sh
# Image pages into PDF: a 100-page A4 300-dpi black-and-white TIFF (CCITT G4
# pages) and a 20-page A4 300-dpi colour TIFF (JPEG pages) through tif2pdf,
# beside GraphicsMagick's "gm convert" and libtiff's tiff2pdf on the same
# files, in one run. Prints wall and processor seconds and pages per second of
# each; the goal is tif2pdf ahead of gm convert.
#
#   sh bench/tif2pdf.sh [build-bench/bin]
# The bench programs build with -DTERVALON_BUILD_BENCH=ON.
# Environment: BENCH_DIR (kept inputs and outputs).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build-bench/bin}
bin=$(cd "$bin" && pwd)
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_tif2pdf}
for tool in gm tiff2pdf tiffcp /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/tif2pdf_bench" ] || { echo "missing: $bin/tif2pdf_bench" >&2; exit 1; }
. "$here/batch_lib.sh"

mkdir -p "$work"
cd "$work"
# A4 at 300 dpi: 2480 x 3508 pixels.
if [ ! -f bw.tif ]; then
  echo "making the inputs in $work ..."
  # Lines of word-like blocks, a rule and a circle, with specks: a typed page.
  : > blocks.mvg
  y=300
  while [ $y -lt 3200 ]; do
    x=200
    while [ $x -lt 2200 ]; do
      echo "rectangle $x,$y $((x + 40 + (x * 7 + y) % 120)),$((y + 28))" >> blocks.mvg
      x=$((x + 200 + (x * 3 + y) % 60))
    done
    y=$((y + 60))
  done
  gm convert -size 2480x3508 xc:white -fill black -draw @blocks.mvg -draw "rectangle 200,250 2280,262" \
    -draw "circle 1240,1800 1240,1500" -monochrome -density 300 -units PixelsPerInch \
    -compress Group4 bwpage.tif
  i=0; set --
  while [ $i -lt 100 ]; do set -- "$@" bwpage.tif; i=$((i + 1)); done
  tiffcp -c g4 "$@" bw.tif
  gm convert -size 620x877 plasma:fractal -resize 2480x3508! -density 300 -units PixelsPerInch \
    -compress JPEG -quality 90 colourpage.tif
  i=0; set --
  while [ $i -lt 20 ]; do set -- "$@" colourpage.tif; i=$((i + 1)); done
  tiffcp -c jpeg:90 "$@" colour.tif
  rm -f bwpage.tif colourpage.tif blocks.mvg
fi

# Wall time, and the processor time (user + system) that the run took: on a
# shared machine the second is the steadier figure.
row() {  # name pages wall_seconds cpu_seconds
  awk -v n="$1" -v p="$2" -v s="$3" -v c="$4" \
    'BEGIN {printf "%-22s %7.2f s %7.1f pages/s   cpu %7.2f s %7.1f pages/cpu-s\n", n, s, p / s, c, p / c}'
}
cpu_of() {  # the time file of /usr/bin/time -f "%U %S"
  awk '{print $1 + $2}' "$1"
}
for set in "bw 100 2 Group4" "colour 20 4 JPEG"; do
  # shellcheck disable=SC2086
  set -- $set
  name=$1 pages=$2 ours=$3 gm_compress=$4
  echo "== $name: $pages A4 pages at 300 dpi"
  rm -f "$name.ours.pdf"
  out=$(/usr/bin/time -f "%U %S" -o cpu.txt "$bin/tif2pdf_bench" "$name.tif" "$name.ours.pdf" "$ours" || true)
  if [ "$out" = failed ]; then
    echo "tif2pdf                failed: no PDF written"
  else
    row "tif2pdf" "$(echo "$out" | cut -d' ' -f1)" "$(echo "$out" | cut -d' ' -f2)" "$(cpu_of cpu.txt)"
  fi
  t=$(measure /usr/bin/time -f "%U %S" -o cpu.txt gm convert "$name.tif" -compress "$gm_compress" -quality 80 \
    -page A4 "$name.gm.pdf" | cut -d' ' -f1)
  row "gm convert" "$pages" "$t" "$(cpu_of cpu.txt)"
  t=$(measure /usr/bin/time -f "%U %S" -o cpu.txt tiff2pdf -o "$name.tiff2pdf.pdf" -p A4 -F "$name.tif" | cut -d' ' -f1)
  row "tiff2pdf (recorded)" "$pages" "$t" "$(cpu_of cpu.txt)"
done
rm -f cpu.txt
