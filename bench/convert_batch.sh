#!/bin/sh
# Batch conversion speed: a batch of photo-like 12-megapixel JPEGs (made once
# and kept) is converted in one run by Dravik8 with all its workers, by
# ImageMagick's mogrify, GraphicsMagick's gm mogrify and libvips' vips, each
# run the way its users run batches (the peers as one process per core over
# slices of the batch). Two jobs: JPEG to PNG and JPEG to JPEG at quality 85.
# Prints files per second and peak memory (all processes of a run together)
# and the ratios against the best peer.
#
#   sh bench/convert_batch.sh [build/bin]
# Environment: BENCH_FILES (200), BENCH_DIR (kept batch and outputs),
# BENCH_JOBS (logical processors).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
n=${BENCH_FILES:-200}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_convert_batch}
jobs=${BENCH_JOBS:-$(nproc)}
src=$work/src

for tool in convert mogrify gm vips; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }

# ---- the batch, made once ------------------------------------------------
mkdir -p "$src"
have=$(find "$src" -name 'p*.jpg' | wc -l)
if [ "$have" -lt "$n" ]; then
  echo "making $n photo-like 4000x3000 JPEGs in $src ..."
  base=$work/base.png
  # Smooth fractal colour fields with fine grain: compresses like a photo.
  [ -f "$base" ] || convert -seed 7 -size 1000x750 plasma:fractal -blur 0x3 -resize 4000x3000! \
    -attenuate 0.35 +noise Gaussian "$base"
  i=0
  while [ $i -lt "$n" ]; do
    printf '%s\n' $i
    i=$((i + 1))
  done | xargs -P "$jobs" -I{} sh -c '
    i={}; f=$(printf "%s/p%04d.jpg" "$1" "$i")
    [ -f "$f" ] || convert "$2" -roll +$((i * 97))+$((i * 61)) -modulate 100,$((85 + i % 30)),$((100 + i % 7)) \
      -quality 92 "$f"' sh "$src" "$base"
fi
files=$(find "$src" -name 'p*.jpg' | sort | head -n "$n")

# ---- measuring -------------------------------------------------------------
. "$here/batch_lib.sh"

dravik() { # ext quality
  out=$work/out_dravik
  rm -rf "$out" "$work/temp"
  mkdir -p "$out"
  printf '%s\r\n' $files > "$work/list.txt"
  utf16 "$work/list.txt"
  {
    printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=%s\r\n' "$work" "$work" "$1"
    # Priority 4: every logical processor, the process's own priority.
    printf 'Cpu_priority=4\r\nDest_path=%s\r\n' "$out"
    printf '[JPG]\r\nQuality=%s\r\n' "$2"
  } > "$work/job.cfg"
  utf16 "$work/job.cfg"
  r=$(measure "$bin/Dravik8" 1 "$work/job.cfg" "$work/run.log")
  made=$(find "$out" -type f | wc -l)
  [ "$made" -eq "$n" ] || echo "  (Dravik8 wrote $made of $n files; see $work/run.log: its figures do not count)" >&2
  echo "$r"
}

im() { # ext quality
  out=$work/out_im; rm -rf "$out"; mkdir -p "$out"
  MAGICK_THREAD_LIMIT=1 measure sh -c '
    o=$1; e=$2; q=$3; j=$4; per=$5; shift 5
    printf "%s\n" "$@" | xargs -P "$j" -n "$per" mogrify -path "$o" -quality "$q" -format "$e"' sh \
    "$out" "$1" "$2" "$jobs" $(( (n + jobs - 1) / jobs )) $files
}

gmm() { # ext quality
  out=$work/out_gm; rm -rf "$out"; mkdir -p "$out"
  # gm puts the input path under the output folder: it is given bare names.
  OMP_NUM_THREADS=1 measure sh -c '
    o=$1; e=$2; q=$3; j=$4; per=$5; cd "$6"; shift 6
    for f in "$@"; do basename "$f"; done |
      xargs -P "$j" -n "$per" gm mogrify -output-directory "$o" -quality "$q" -format "$e"' sh \
    "$out" "$1" "$2" "$jobs" $(( (n + jobs - 1) / jobs )) "$src" $files
}

vipsr() { # ext quality
  out=$work/out_vips; rm -rf "$out"; mkdir -p "$out"
  VIPS_CONCURRENCY=1 measure sh -c '
    o=$1; e=$2; q=$3; j=$4; shift 4
    printf "%s\n" "$@" | xargs -P "$j" -I{} sh -c '\''
      b=$(basename "$1" .jpg)
      if [ "$2" = png ]; then vips copy "$1" "$3/$b.png"; else vips copy "$1" "$3/$b.jpg[Q=$4]"; fi'\'' sh {} "$e" "$o" "$q"' sh \
    "$out" "$1" "$2" "$jobs" $files
}

report() { # title
  echo "$1 ($n files, $jobs processes/workers)"
  printf '  %-10s %9s %9s %11s\n' tool files/s peak_MiB vs_best_peer
  best_fps=0; best_mem=0
  for t in im gm vips; do
    eval "s=\$sec_$t m=\$mem_$t"
    fps=$(echo "$n $s" | awk '{printf "%.2f", $1 / $2}')
    better=$(echo "$fps $best_fps" | awk '{print ($1 > $2) ? 1 : 0}')
    [ "$better" = 1 ] && { best_fps=$fps; best_mem=$m; best=$t; }
  done
  for t in dravik im gm vips; do
    eval "s=\$sec_$t m=\$mem_$t"
    fps=$(echo "$n $s" | awk '{printf "%.2f", $1 / $2}')
    ratio=$(echo "$fps $best_fps" | awk '{printf "%.2fx", $1 / $2}')
    printf '  %-10s %9s %9s %11s\n' "$t" "$fps" "$m" "$ratio"
  done
  echo "  Dravik8 memory / best peer ($best): $(echo "$mem_dravik $best_mem" | awk '{printf "%.2f", $1 / $2}')"
}

for job in "png 85" "jpg 85"; do
  set -- $job
  r=$(dravik "$1" "$2"); sec_dravik=${r% *}; mem_dravik=${r#* }
  r=$(im "$1" "$2"); sec_im=${r% *}; mem_im=${r#* }
  r=$(gmm "$1" "$2"); sec_gm=${r% *}; mem_gm=${r#* }
  r=$(vipsr "$1" "$2"); sec_vips=${r% *}; mem_vips=${r#* }
  report "JPEG -> $(echo "$1" | tr a-z A-Z) (quality $2 where it applies)"
done
