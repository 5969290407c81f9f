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
