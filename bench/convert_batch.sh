#!/bin/sh
# Batch conversion speed: a batch of photo-like 12-megapixel JPEGs (made once
# and kept) is converted in one run by Dravik8 at the job's defaults (6 workers
# at Cpu_priority=2 on 8 cores), by libvips' vips, GraphicsMagick's gm mogrify
# and ImageMagick's mogrify, each run the way its users run batches: the peers
# as one single-threaded process per core over slices of the batch.
# Workloads:
#   W1    JPEG -> PNG at the job's default level (9) and at level 6
#   W1b   JPEG -> JPEG quality 85, no chroma subsampling on either side
#   W2    resize to 1600 pixels wide with a Lanczos filter, JPEG quality 85
#         (no chroma subsampling); vips runs as vipsthumbnail
#   W3    JPEG -> TIFF LZW with the horizontal predictor
# For each tool: files per second, peak memory (all processes of a run
# together), output bytes, and Dravik8's ratios against vips.
#
#   sh bench/convert_batch.sh [build/bin]
# Environment: BENCH_FILES (48), BENCH_DIR (kept batch and outputs),
# BENCH_JOBS (logical processors), BENCH_ONLY (workload names, e.g. "W1 W3").
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
n=${BENCH_FILES:-48}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_convert_batch}
jobs=${BENCH_JOBS:-$(nproc)}
only=${BENCH_ONLY:-"W1 W1-6 W1b W2 W3"}
src=$work/src

for tool in convert mogrify gm vips vipsthumbnail; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }

# ---- the batch, made once ------------------------------------------------
. "$here/batch_lib.sh"
make_batch "$src" "$n" "$jobs" 4000x3000 1000x750 '-modulate 100,$((85 + i % 30)),$((100 + i % 7))'
files=$(find "$src" -name 'p*.jpg' | sort | head -n "$n")

# ---- measuring -------------------------------------------------------------

bytes_of() { find "$1" -type f -printf '%s\n' | awk '{s += $1} END {printf "%.1f", s / 1048576}'; }

# Each runner takes the workload's extension and level and prints
# "seconds peak_MiB output_MiB"; $width, when set, is the width the
# workload resizes to first.
dravik() { # ext level
  out=$work/out_dravik
  chain=
  if [ -n "${width:-}" ]; then
    chain=$work/job.act
    # By the width, Lanczos.
    printf 'resize2(0;%s;-1;1;1;3;0;0)\r\n' "$width" > "$chain"
    utf16 "$chain"
  fi
  rm -rf "$out" "$work/temp"
  mkdir -p "$out"
  printf '%s\r\n' $files > "$work/list.txt"
  utf16 "$work/list.txt"
  {
    printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=%s\r\n' "$work" "$work" "$1"
    printf 'Cpu_priority=2\r\nDest_path=%s\r\n' "$out"
    case $1 in
      png) printf '[PNG]\r\nCompression=%s\r\n' "$2" ;;
      jpg) printf '[JPG]\r\nQuality=%s\r\n' "$2" ;;
      tif) printf '[TIF]\r\nCompression=7\r\n' ;;
    esac
  } > "$work/job.cfg"
  utf16 "$work/job.cfg"
  r=$(measure "$bin/Dravik8" 1 "$work/job.cfg" $chain "$work/run.log")
  made=$(find "$out" -type f | wc -l)
  [ "$made" -eq "$n" ] || echo "  (Dravik8 wrote $made of $n files; see $work/run.log: its figures do not count)" >&2
  echo "$r $(bytes_of "$out")"
}

# The options that make a magick tool write what Dravik8 writes: PNG's
# quality is ten times the zlib level plus the adaptive filter choice.
magick_opts() { # ext level
  [ -z "${width:-}" ] || printf '%s ' "-filter Lanczos -resize ${width}x"
  case $1 in
    png) echo "-quality $(($2 * 10 + 5))" ;;
    jpg) echo "-quality $2 -sampling-factor 1x1" ;;
    tif) echo "-compress LZW -define tiff:predictor=2" ;;
  esac
}

im() { # ext level
  out=$work/out_im; rm -rf "$out"; mkdir -p "$out"
  r=$(MAGICK_THREAD_LIMIT=1 measure sh -c '
    o=$1; e=$2; opts=$3; j=$4; per=$5; shift 5
    printf "%s\n" "$@" | xargs -P "$j" -n "$per" mogrify -path "$o" $opts -format "$e"' sh \
    "$out" "$1" "$(magick_opts "$1" "$2")" "$jobs" $(( (n + jobs - 1) / jobs )) $files)
  echo "$r $(bytes_of "$out")"
}

gmm() { # ext level
  out=$work/out_gm; rm -rf "$out"; mkdir -p "$out"
  # gm puts the input path under the output folder: it is given bare names.
  r=$(OMP_NUM_THREADS=1 measure sh -c '
    o=$1; e=$2; opts=$3; j=$4; per=$5; cd "$6"; shift 6
    for f in "$@"; do basename "$f"; done |
      xargs -P "$j" -n "$per" gm mogrify -output-directory "$o" $opts -format "$e"' sh \
    "$out" "$1" "$(magick_opts "$1" "$2")" "$jobs" $(( (n + jobs - 1) / jobs )) "$src" $files)
  echo "$r $(bytes_of "$out")"
}

vipsr() { # ext level
  out=$work/out_vips; rm -rf "$out"; mkdir -p "$out"
  case $1 in
    png) opt="compression=$2" ;;
    jpg) opt="Q=$2,subsample-mode=off" ;;
    tif) opt="compression=lzw,predictor=horizontal" ;;
  esac
  if [ -n "${width:-}" ]; then
    # Shrinks on load as its users run it: one thread per process.
    r=$(VIPS_CONCURRENCY=1 measure sh -c '
      o=$1; e=$2; opt=$3; j=$4; per=$5; w=$6; shift 6
      printf "%s\n" "$@" | xargs -P "$j" -n "$per" vipsthumbnail -s "${w}x" -o "$o/%s.$e[$opt]"' sh \
      "$out" "$1" "$opt" "$jobs" $(( (n + jobs - 1) / jobs )) "$width" $files)
    echo "$r $(bytes_of "$out")"
    return
  fi
  r=$(VIPS_CONCURRENCY=1 measure sh -c '
    o=$1; e=$2; opt=$3; j=$4; shift 4
    printf "%s\n" "$@" | xargs -P "$j" -I{} sh -c '\''
      vips copy "$1" "$2/$(basename "$1" .jpg).$3[$4]"'\'' sh {} "$o" "$e" "$opt"' sh \
    "$out" "$1" "$opt" "$jobs" $files)
  echo "$r $(bytes_of "$out")"
}

report() { # title
  echo "$1 ($n files; Dravik8 at its defaults, the peers as $jobs processes)"
  printf '  %-8s %9s %9s %10s\n' tool files/s peak_MiB output_MiB
  for t in dravik vips gm im; do
    eval "set -- \$r_$t"
    printf '  %-8s %9s %9s %10s\n' "$t" "$(echo "$n $1" | awk '{printf "%.2f", $1 / $2}')" "$2" "$3"
  done
  eval "set -- \$r_dravik \$r_vips"
  echo "$@" | awk '{printf "  Dravik8 / vips: speed %.2fx, memory %.2fx, output %.3fx\n", $4 / $1, $2 / $5, $3 / $6}'
}

echo "load: $(uptime)"
for w in W1:png:9 W1-6:png:6 W1b:jpg:85 W2:jpg:85 W3:tif:0; do
  name=${w%%:*}; rest=${w#*:}; ext=${rest%%:*}; level=${rest#*:}
  case " $only " in *" $name "*) ;; *) continue ;; esac
  width=
  [ "$name" != W2 ] || width=1600
  r_dravik=$(dravik "$ext" "$level")
  r_vips=$(vipsr "$ext" "$level")
  r_gm=$(gmm "$ext" "$level")
  r_im=$(im "$ext" "$level")
  case $ext in
    png) title="JPEG -> PNG level $level" ;;
    jpg) title="JPEG -> JPEG quality $level 4:4:4${width:+, resized to $width wide (Lanczos)}" ;;
    tif) title="JPEG -> TIFF LZW" ;;
  esac
  report "$name $title"
done
echo "load: $(uptime)"
