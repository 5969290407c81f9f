#!/bin/sh
# Document codecs' speed: JPEG 2000 encoding and decoding of a 24-megapixel
# picture beside opj_compress / opj_decompress with the same thread counts, and
# 100 A4 pages at 300 dpi (Group 4 and JPEG) into one PDF beside ImageMagick
# and gm convert, with the peak memory and open files of each run.
#
#   sh bench/documents.sh [build-bench/bin] [pages [runs]]
# The bench programs build with -DTERVALON_BUILD_BENCH=ON.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build-bench/bin}
pages=${2:-100}
for tool in opj_compress opj_decompress convert gm; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
for prog in jpeg2000_bench pdf_bench; do
  [ -x "$bin/$prog" ] || { echo "missing: $bin/$prog" >&2; exit 1; }
done
echo "== JPEG 2000"
"$bin/jpeg2000_bench" 1 4
echo
echo "== pages into one PDF"
"$bin/pdf_bench" "$pages" ${3:-3}
