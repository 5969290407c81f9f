#!/bin/sh
# Coded camera sensors: the in-process sensor decode of a 17-megapixel
# lossless-JPEG Canon file (RawWidth 5108) and of a 2672-wide CRW (raw_coded_bench,
# the files made by the tests' encoders), beside djpeg -grayscale of a
# 17-megapixel baseline JPEG in the same run (median of three each).
# Goal: the lossless-JPEG decode within 2 x djpeg's time; the smaller CRW is
# held to the same goal per megapixel.
#
#   sh bench/camera_raw_coded.sh [bench build/bin with raw_coded_bench]
# Environment: BENCH_DIR (kept files).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
benchbin=${1:-$here/../build-bench/bin}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_camera_raw_coded}
mkdir -p "$work"
[ -x "$benchbin/raw_coded_bench" ] || { echo "missing: $benchbin/raw_coded_bench (configure with -DTERVALON_BUILD_BENCH=ON)" >&2; exit 1; }
if [ ! -f "$work/photo17.jpg" ]; then
  /usr/bin/convert -seed 7 -size 1277x837 plasma:fractal -blur 0x3 -resize '5108x3349!' -attenuate 0.35 +noise Gaussian \
    -quality 92 "$work/photo17.jpg"
fi
djpeg_ms() {
  for k in 1 2 3; do
    s=$(date +%s%N)
    djpeg -grayscale -outfile /dev/null "$work/photo17.jpg"
    e=$(date +%s%N)
    echo $(((e - s) / 1000000))
  done | sort -n | sed -n 2p
}
"$benchbin/raw_coded_bench" "$work" 1 >/dev/null  # makes the files once
d=$(djpeg_ms)
out=$("$benchbin/raw_coded_bench" "$work" 3)
echo "$out" | sed 's/^/  /'
echo "  djpeg -grayscale 5108x3349 baseline JPEG: $d ms"
echo "$out" | awk -v d="$d" '
  /eos1ds2/ {printf "  lossless JPEG / djpeg %.2f (goal <= 2)\n", $NF == "ms" ? $(NF-1) / d : 0}
  /g3.crw/ {split($2, s, "x"); mp = s[1] * s[2] / 1e6;
    printf "  CRW / djpeg per megapixel %.2f (goal <= 2)\n", $NF == "ms" ? ($(NF-1) / mp) / (d / (5108 * 3349 / 1e6)) : 0}'
