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
# Median of three djpeg runs: "wall_ms cpu_ms" (user + system).
djpeg_ms() {
  for k in 1 2 3; do
    s=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$work/time.txt" djpeg -grayscale -outfile /dev/null "$work/photo17.jpg"
    e=$(date +%s%N)
    echo "$(((e - s) / 1000000)) $(awk '{printf "%.0f", ($1 + $2) * 1000}' "$work/time.txt")"
  done | sort -n | sed -n 2p
}
"$benchbin/raw_coded_bench" "$work" 1 >/dev/null  # makes the files once
dj=$(djpeg_ms)
d=${dj% *} dc=${dj#* }
out=$("$benchbin/raw_coded_bench" "$work" 3)
echo "$out" | sed 's/^/  /'
echo "  djpeg -grayscale 5108x3349 baseline JPEG: cpu $dc ms, $d ms"
# Fields: NAME WxH (MP, MB) warm K ms cpu C ms, W ms. Warm is the loader again into
# the Image it filled: the decode without the first touch of Image's fresh pages.
echo "$out" | awk -v d="$d" -v dc="$dc" '
  { for (i = 1; i <= NF; ++i) { if ($i == "cpu") c = $(i + 1); if ($i == "warm") k = $(i + 1) }
    w = $(NF - 1); split($2, s, "x"); mp = s[1] * s[2] / 1e6; jmp = 5108 * 3349 / 1e6 }
  /eos1ds2/ {printf "  lossless JPEG / djpeg: cpu %.2f, warm cpu %.2f, wall %.2f (goal <= 2)\n", c / dc, k / dc, w / d}
  /g3.crw/ {printf "  CRW / djpeg per megapixel: cpu %.2f, warm cpu %.2f, wall %.2f (goal <= 2)\n", (c / mp) / (dc / jmp),
    (k / mp) / (dc / jmp), (w / mp) / (d / jmp)}'
