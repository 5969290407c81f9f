#!/bin/sh
# Fourier transform speed: BuildFT plus BuildBitmap of a 2048x2048 RGB image
# in-process through FFTW and through the radix-2 reference, beside libvips'
# "vips fwfft" followed by "vips invfft --real" on the same image. The vips
# files live in a memory-backed folder when one is there; its figure is the sum
# of the two median runs minus twice the median of a baseline run that loads
# and saves the image without transforming it. Prints milliseconds and the
# ratios of the goal (FFTW at least 3 x radix-2, no slower than vips).
#
#   sh bench/fourier.sh [build-bench/bin]
# The bench programs build with -DTERVALON_BUILD_BENCH=ON.
# Environment: BENCH_DIR (kept inputs and outputs), BENCH_RUNS (5).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build-bench/bin}
bin=$(cd "$bin" && pwd)
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=${BENCH_DIR:-$shm/tv_bench_fourier}
runs=${BENCH_RUNS:-5}
for tool in convert vips; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/fourier_bench" ] || { echo "missing: $bin/fourier_bench" >&2; exit 1; }

mkdir -p "$work"
cd "$work"
if [ ! -f in.png ]; then
  echo "making the input in $work ..."
  convert -seed 7 -size 512x512 plasma:fractal -resize 2048x2048! -depth 8 in.png
fi
[ -f in.v ] || vips copy in.png in.v

median_ms() {
  i=0
  while [ $i -lt "$runs" ]; do
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    echo $(((e - s) / 1000000))
    i=$((i + 1))
  done | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

out=$("$bin/fourier_bench" in.png "$runs" 3)
fftw=$(echo "$out" | awk '$1 == "fftw" {print $2}')
radix=$(echo "$out" | awk '$1 == "radix2" {print $2}')
vips fwfft in.v spectrum.v
fw=$(median_ms vips fwfft in.v spectrum.v)
inv=$(median_ms vips invfft spectrum.v back.v --real)
base=$(median_ms vips copy in.v copy.v)
vips_ms=$((fw + inv - 2 * base))
rm -f spectrum.v back.v copy.v
echo "BuildFT + BuildBitmap, FFTW     ${fftw} ms"
echo "BuildFT + BuildBitmap, radix-2  ${radix} ms"
echo "vips fwfft + invfft             ${vips_ms} ms  (${fw} + ${inv} - 2 x baseline ${base})"
awk -v f="$fftw" -v r="$radix" -v v="$vips_ms" 'BEGIN {
  printf "radix-2 / FFTW: %.2f (goal >= 3)\n", r / f
  printf "vips / FFTW:    %.2f (goal >= 1)\n", v / f
}'
