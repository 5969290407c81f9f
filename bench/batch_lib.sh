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
