#!/bin/sh
# The outside encoders through the engine: a batch of photo-like 12-megapixel
# JPEGs (made once and kept) written as AVIF at quality 50 and as JPEG XL at
# quality 90 by Dravik8 with all its workers (Cpu_priority=3: one per logical
# processor), beside the same encoder run straight on the JPEGs with the
# arguments the engine derives (avifenc --min 30 --max 32 --minalpha 30
# --maxalpha 32; cjxl -q 90), one process per logical processor through
# xargs -P, and beside libvips (heifsave Q=50 as AV1, jxlsave Q=90), one
# single-threaded process per logical processor.
# Goal: Dravik8 at 0.95 times the files per second of the same encoder or better.
#
#   sh bench/encoders_batch.sh [build/bin]
# Environment: BENCH_FILES (100), BENCH_DIR (kept batch and outputs),
# BENCH_JOBS (logical processors), BENCH_ONLY ("avif jxl").
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/batch_lib.sh"
bin=${1:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
n=${BENCH_FILES:-100}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_encoders}
jobs=${BENCH_JOBS:-$(nproc)}
only=${BENCH_ONLY:-"avif jxl"}
src=$work/src

for tool in convert avifenc cjxl vips; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }

make_batch "$src" "$n" "$jobs" 4000x3000 1000x750 '-modulate 100,$((85 + i % 30)),$((100 + i % 7))'
files=$(find "$src" -name 'p*.jpg' | sort | head -n "$n")

count_in() { find "$1" -type f | wc -l; }

dravik() { # ext
  out=$work/out_dravik
  rm -rf "$out" "$work/temp"
  mkdir -p "$out"
  printf '%s\r\n' $files > "$work/list.txt"
  utf16 "$work/list.txt"
  {
    printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=%s\r\n' "$work" "$work" "$1"
    printf 'Cpu_priority=3\r\nDest_path=%s\r\n' "$out"
    printf '[Avif_write]\r\nQuality=50\r\n[Jxl_write]\r\nQuality=90\r\nProgressive=0\r\n'
  } > "$work/job.cfg"
  utf16 "$work/job.cfg"
  # The encoders' own messages reach the engine's output: kept out of the figures.
  r=$(measure sh -c '"$0" "$@" >/dev/null 2>&1' "$bin/Dravik8" 1 "$work/job.cfg" "$work/run.log")
  made=$(count_in "$out")
  [ "$made" -eq "$n" ] || echo "  (Dravik8 wrote $made of $n files; see $work/run.log: its figures do not count)" >&2
  echo "$r"
}

encoder() { # ext
  out=$work/out_encoder; rm -rf "$out"; mkdir -p "$out"
  case $1 in
    avif) measure sh -c 'o=$1; j=$2; shift 2
      printf "%s\n" "$@" | xargs -P "$j" -I{} sh -c '\''avifenc --min 30 --max 32 --minalpha 30 --maxalpha 32 "$1" "$2/$(basename "$1" .jpg).avif" >/dev/null 2>&1'\'' sh {} "$o"' \
      sh "$out" "$jobs" $files ;;
    jxl) measure sh -c 'o=$1; j=$2; shift 2
      printf "%s\n" "$@" | xargs -P "$j" -I{} sh -c '\''cjxl --quiet --lossless_jpeg=0 "$1" "$2/$(basename "$1" .jpg).jxl" -q 90'\'' sh {} "$o"' \
      sh "$out" "$jobs" $files ;;
  esac
}

vipsr() { # ext
  out=$work/out_vips; rm -rf "$out"; mkdir -p "$out"
  case $1 in
    avif) save='heifsave'; opt='--Q 50 --compression av1' ;;
    jxl) save='jxlsave'; opt='--Q 90' ;;
  esac
  VIPS_CONCURRENCY=1 measure sh -c 'o=$1; j=$2; save=$3; opt=$4; e=$5; shift 5
    printf "%s\n" "$@" | xargs -P "$j" -I{} sh -c '\''vips "$3" "$1" "$2/$(basename "$1" .jpg).$4" $5'\'' sh {} "$o" "$save" "$e" "$opt"' \
    sh "$out" "$jobs" "$save" "$opt" "$1" $files
}

echo "$n photo-like 4000x3000 JPEGs, $jobs jobs"
for w in $only; do
  r=$(dravik "$w"); sec_dravik=${r% *}; mem_dravik=${r#* }
  r=$(encoder "$w"); sec_encoder=${r% *}; mem_encoder=${r#* }
  [ "$(count_in "$work/out_encoder")" -eq "$n" ] || echo "  (the encoder wrote $(count_in "$work/out_encoder") of $n files)" >&2
  r=$(vipsr "$w"); sec_vips=${r% *}; mem_vips=${r#* }
  [ "$(count_in "$work/out_vips")" -eq "$n" ] || echo "  (vips wrote $(count_in "$work/out_vips") of $n files)" >&2
  result_table "$w: Dravik8 against the same encoder (goal 0.95x) and vips" encoder vips
  echo "  dravik/encoder: $(echo "$sec_encoder $sec_dravik" | awk '{printf "%.2fx", $1 / $2}')"
done
