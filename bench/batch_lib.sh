# Shared by the batch benchmarks: sourced, not run.

# Runs a command in a session of its own; prints "seconds peak_MiB", the peak
# being the largest sum of resident memory of the session's processes, sampled
# every 50 ms.
measure() {
  setsid "$@" &
  pid=$!
  peak=0
  start=$(date +%s.%N)
  while kill -0 "$pid" 2>/dev/null; do
    kb=$(ps -o rss= -s "$pid" 2>/dev/null | awk '{s += $1} END {print s + 0}')
    [ "$kb" -gt "$peak" ] && peak=$kb
    sleep 0.05
  done
  wait "$pid" || true
  end=$(date +%s.%N)
  echo "$start $end $peak" | awk '{printf "%.3f %.1f\n", $2 - $1, $3 / 1024}'
}

# Rewrites a file in UTF-16 with a byte-order mark, as the engine's job files are.
utf16() { iconv -f UTF-8 -t UTF-16 "$1" > "$1.u16" && mv "$1.u16" "$1"; }

# Makes (once; kept between runs) N photo-like JPEGs p0000.jpg ... in SRC from a
# base picture of smooth fractal colour fields with fine grain, which compresses
# like a photo: make_batch SRC N JOBS WxH BASE_WxH [per-file convert options],
# where the options may use $i, the file's number.
make_batch() {
  mb_src=$1 mb_n=$2 mb_jobs=$3 mb_size=$4 mb_base_size=$5
  shift 5
  mb_extra="$*"
  mkdir -p "$mb_src"
  have=$(find "$mb_src" -name 'p*.jpg' | wc -l)
  [ "$have" -lt "$mb_n" ] || return 0
  echo "making $mb_n photo-like $mb_size JPEGs in $mb_src ..."
  mb_base=$(dirname "$mb_src")/base.png
  [ -f "$mb_base" ] || convert -seed 7 -size "$mb_base_size" plasma:fractal -blur 0x3 -resize "$mb_size!" \
    -attenuate 0.35 +noise Gaussian "$mb_base"
  i=0
  while [ $i -lt "$mb_n" ]; do
    printf '%s\n' $i
    i=$((i + 1))
  done | xargs -P "$mb_jobs" -I{} sh -c '
    i={}; f=$(printf "%s/p%04d.jpg" "$1" "$i")
    [ -f "$f" ] || eval convert "\"\$2\"" -roll +$((i * 97))+$((i * 61)) $3 -quality 92 "\"\$f\""' sh "$mb_src" "$mb_base" "$mb_extra"
}

# Median wall time in milliseconds of $runs runs of a command.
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

# The setup of a batch of N photo-like 24-megapixel JPEGs run through Dravik8
# and peers: batch_setup BIN NAME TOOL..., with BIN Dravik8's folder and NAME the
# benchmark's. Sets bin, n (BENCH_FILES, 50), work (BENCH_DIR, or tv_bench_NAME in
# the temporary folder), jobs (BENCH_JOBS, the logical processors), src and files
# (the batch, made once and kept); stops when a tool is missing.
batch_setup() {
  bin=$(cd "$1" && pwd)
  n=${BENCH_FILES:-50}
  work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_$2}
  jobs=${BENCH_JOBS:-$(nproc)}
  src=$work/src
  shift 2
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
  [ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }
  make_batch "$src" "$n" "$jobs" 6000x4000 1500x1000
  files=$(find "$src" -name 'p*.jpg' | sort | head -n "$n")
}

# Runs Dravik8 with all its workers over $files to JPEG at quality 85 in
# $work/out_dravik, with the action lines the caller wrote to $work/job.act;
# prints "seconds peak_MiB" and warns when a file is missing from the output.
dravik_batch() {
  out=$work/out_dravik
  rm -rf "$out" "$work/temp"
  mkdir -p "$out"
  printf '%s\r\n' $files > "$work/list.txt"
  utf16 "$work/list.txt"
  {
    printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=JPG\r\n' "$work" "$work"
    printf 'Cpu_priority=4\r\nDest_path=%s\r\n[JPG]\r\nQuality=85\r\n' "$out"
  } > "$work/job.cfg"
  utf16 "$work/job.cfg"
  utf16 "$work/job.act"
  r=$(measure "$bin/Dravik8" 1 "$work/job.cfg" "$work/job.act" "$work/run.log")
  made=$(find "$out" -type f | wc -l)
  [ "$made" -eq "$n" ] || echo "  (Dravik8 wrote $made of $n files; see $work/run.log: its figures do not count)" >&2
  echo "$r"
}

# The result table: result_table TITLE PEER..., with the figures of Dravik8 and
# each peer in sec_dravik, mem_dravik, sec_PEER and mem_PEER; ratios are against
# the peer with the most files per second.
result_table() {
  echo "$1"
  shift
  printf '  %-10s %9s %9s %11s\n' tool files/s peak_MiB vs_best_peer
  best_fps=0
  for t in "$@"; do
    eval "s=\$sec_$t"
    fps=$(echo "$n $s" | awk '{printf "%.2f", $1 / $2}')
    better=$(echo "$fps $best_fps" | awk '{print ($1 > $2) ? 1 : 0}')
    [ "$better" = 1 ] && best_fps=$fps
  done
  for t in dravik "$@"; do
    eval "s=\$sec_$t m=\$mem_$t"
    fps=$(echo "$n $s" | awk '{printf "%.2f", $1 / $2}')
    ratio=$(echo "$fps $best_fps" | awk '{printf "%.2fx", $1 / $2}')
    printf '  %-10s %9s %9s %11s\n' "$t" "$fps" "$m" "$ratio"
  done
}
