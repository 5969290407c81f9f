#!/bin/sh
# Compositing speed: a 6000x4000 image with an alpha channel over another of the
# same size, by RenderToTIXBitmap in-process, by libvips' "vips composite2 ...
# over" and by ImageMagick's "convert ... -composite", each on the form its
# tool maps fastest (.v, .mpc). The peers' figures are the median run minus the
# median of a baseline run that loads and saves the same files without
# compositing; RenderToTIXBitmap is timed around the call alone. Prints
# milliseconds and the ratio to the faster peer.
#
#   sh bench/render_composite.sh [build-bench/bin]
# The bench programs build with -DTERVALON_BUILD_BENCH=ON.
# Environment: BENCH_DIR (kept inputs and outputs), BENCH_RUNS (7).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build-bench/bin}
bin=$(cd "$bin" && pwd)
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_render}
runs=${BENCH_RUNS:-7}
for tool in convert vips; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/render_bench" ] || { echo "missing: $bin/render_bench" >&2; exit 1; }

mkdir -p "$work"
cd "$work"
if [ ! -f over.png ]; then
  echo "making the inputs in $work ..."
  convert -seed 3 -size 1500x1000 plasma:fractal -resize 6000x4000! -depth 8 base.png
  # A photo-like overlay with a smoothly varying, partly transparent alpha.
  convert -seed 5 -size 1500x1000 plasma:fractal -resize 6000x4000! \
    \( -size 6000x4000 gradient:white-black -evaluate multiply 1.2 \) -alpha off -compose CopyOpacity -composite \
    -depth 8 over.png
fi
[ -f base.v ] || { vips copy base.png base.v; vips copy over.png over.v; }
[ -f base.mpc ] || { convert base.png base.mpc; convert over.png over.mpc; }

. "$here/batch_lib.sh"

ours=$("$bin/render_bench" base.png over.png "$runs")
vc=$(median_ms vips composite2 base.v over.v out.v over)
vb=$(median_ms vips copy base.v out.v)
mc=$(median_ms convert base.mpc over.mpc -composite out.mpc)
mb=$(median_ms convert base.mpc over.mpc -delete 1 out.mpc)
vips_ms=$((vc - vb))
magick_ms=$((mc - mb))
best=$vips_ms
[ "$magick_ms" -lt "$best" ] && best=$magick_ms
echo "RenderToTIXBitmap     ${ours} ms"
echo "vips composite2 over  ${vips_ms} ms  (${vc} - baseline ${vb})"
echo "convert -composite    ${magick_ms} ms  (${mc} - baseline ${mb})"
awk -v o="$ours" -v b="$best" 'BEGIN { printf "faster peer / ours: %.2f\n", b / o }'
