#!/bin/sh
# QOI speed: encode and decode of a 24-megapixel photo-like picture by the own
# codec in-process (qoi_bench), beside the reference's qoibench on the same
# file (its QOI figures; PNG skipped). Goal: at least 1.0 x qoibench's MP/s
# each way.
#
#   sh bench/qoi.sh [bench build/bin with qoi_bench]
# Environment: BENCH_DIR (kept files).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
benchbin=${1:-$here/../build-bench/bin}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_qoi}
mkdir -p "$work/photo"
[ -x "$benchbin/qoi_bench" ] || { echo "missing: $benchbin/qoi_bench" >&2; exit 1; }
command -v qoibench >/dev/null || { echo "qoibench (package qoi) is not installed" >&2; exit 1; }
photo=$work/photo/photo.png
if [ ! -f "$photo" ]; then
  echo "making the 24-megapixel photo in $work ..."
  convert -seed 7 -size 1500x1000 plasma:fractal -blur 0x3 -resize '6000x4000!' -attenuate 0.35 +noise Gaussian \
    -depth 8 -type TrueColor "$photo"
fi
echo "== qoibench (reference, best of 5)"
qoibench 5 "$work/photo" --nopng --onlytotals
echo "== own codec (best of 5)"
"$benchbin/qoi_bench" "$photo" 5
