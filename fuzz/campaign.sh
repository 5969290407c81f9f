#!/bin/sh
# campaign.sh SECONDS [JOBS]: builds every fuzz target once (clang, ASan+UBSan,
# libFuzzer) into build-fuzz/, fuzzes each for SECONDS, JOBS targets at a time
# (one core each; default half the cores), then per target merges what it found
# into fuzz/corpus/TARGET/ (the smallest set of inputs that keeps the coverage,
# files over 32 kB left out and the folder kept under 300 kB, so that it can be
# committed as seeds), minimises each finding, and prints one table: target,
# executions, executions per second (of the clock, and of the target's CPU
# time, the fair figure on a busy machine), coverage (edges and features at the
# end), findings and the corpus folder's size. Findings land in
# build-fuzz/findings/TARGET/ (minimised ones beside them as min-*; the next
# campaign clears them), logs in build-fuzz/campaign/. TARGETS="a b" limits the
# campaign to those targets; fuzz/TARGET.options adds libFuzzer flags of its own.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 SECONDS [JOBS]" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
secs=$1
cores=$(nproc)
jobs=${2:-$(( cores > 1 ? cores / 2 : 1 ))}
build=$top/build-fuzz
logs=$build/campaign
launcher=
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTERVALON_BUILD_FUZZ=ON -DTERVALON_SANITIZE=ON -DTERVALON_BUILD_GUI=OFF \
  -DTERVALON_BUILD_TESTS=OFF $launcher >/dev/null
cmake --build "$build" -j "${TERVALON_JOBS:-$jobs}"
targets=${TARGETS:-}
if [ -z "$targets" ]; then
  for f in "$top"/fuzz/fuzz_*.cpp; do targets="$targets $(basename "$f" .cpp)"; done
fi
rm -rf "$logs"
mkdir -p "$logs"
# The targets that read files keep them in memory-backed folders.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$shm/tv-campaign-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export TV_FUZZ_BIN="$build/bin" TMPDIR="$scratch"
export LSAN_OPTIONS="suppressions=$top/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The seeds each target's script makes, once per build folder.
for t in $targets; do
  seeds=$build/seeds/$t
  mkdir -p "$seeds"
  if [ -f "$top/fuzz/$t.seeds.sh" ] && [ ! -f "$seeds/.done" ]; then
    sh "$top/fuzz/$t.seeds.sh" "$seeds" >"$logs/$t.seeds.log" 2>&1 && touch "$seeds/.done" ||
      echo "$t: seed script failed, see $logs/$t.seeds.log" >&2
  fi
done

# One target: fuzz, merge, minimise. Runs JOBS at a time below.
cat >"$logs/one.sh" <<'ONE'
set -u
t=$1 secs=$2 top=$3 build=$4 logs=$5
bin=$build/bin/$t seeds=$build/seeds/$t corpus=$build/corpus/$t findings=$build/findings/$t
kept=$top/fuzz/corpus/$t crashers=$top/tests/crashers/$t
rm -rf "$findings"
mkdir -p "$corpus" "$findings" "$kept"
[ -d "$crashers" ] || crashers=
opts="-rss_limit_mb=2048 -timeout=20 -report_slow_units=5 -print_final_stats=1"
# A target's own flags, one or more a line, beside its source as TARGET.options.
[ -f "$top/fuzz/$t.options" ] && opts="$opts $(grep -v '^#' "$top/fuzz/$t.options" | tr '\n' ' ')"
# The CPU time too: on a loaded machine the rate per CPU second is the fair one.
timer=
[ -x /usr/bin/time ] && timer="/usr/bin/time -f %U+%S -o $logs/$t.cpu"
# shellcheck disable=SC2086
$timer "$bin" $opts -max_total_time="$secs" -artifact_prefix="$findings/" \
  "$corpus" "$seeds" "$kept" $crashers >"$logs/$t.log" 2>&1
# The merged set: small files of every source, in a fresh folder.
cand=$logs/$t.cand merged=$logs/$t.merged
rm -rf "$cand" "$merged"
mkdir -p "$cand" "$merged"
for d in "$kept" "$corpus" "$seeds"; do
  find "$d" -maxdepth 1 -type f ! -name '.*' -size -33k -exec cp {} "$cand/" \; 2>/dev/null
done
# shellcheck disable=SC2086
if "$bin" -merge=1 $opts "$merged" "$cand" >"$logs/$t.merge.log" 2>&1 && [ -n "$(ls "$merged")" ]; then
  # Largest first out until the folder fits.
  while [ "$(du -sk --apparent-size "$merged" | cut -f1)" -gt 300 ]; do
    rm -f "$(ls -S "$merged" | head -1 | sed "s|^|$merged/|")"
  done
  rm -rf "$kept"
  mv "$merged" "$kept"
fi
rm -rf "$cand" "$merged"
for f in "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*; do
  [ -f "$f" ] || continue
  # shellcheck disable=SC2086
  "$bin" -minimize_crash=1 -max_total_time=120 $opts -exact_artifact_path="$findings/min-$(basename "$f")" "$f" \
    >>"$logs/$t.minimize.log" 2>&1 || true
done
ONE
# shellcheck disable=SC2086
printf '%s\n' $targets | xargs -P "$jobs" -I{} sh "$logs/one.sh" {} "$secs" "$top" "$build" "$logs"

# The table: libFuzzer's final stats, or its last status line when the run
# ended on a finding.
stat_of() { grep -o "^stat::$1: *[0-9]*" "$2" | tail -1 | grep -o '[0-9]*$'; }
table=$logs/table.txt
{
  printf '%-24s %12s %8s %10s %7s %8s %8s %9s\n' target executions 'per s' 'per CPU s' cov ft findings 'corpus kB'
  for t in $targets; do
    log=$logs/$t.log
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" 2>/dev/null | tail -1)
    runs=$(stat_of number_of_executed_units "$log" || printf '%s' "$last" | sed -n 's/^#\([0-9]*\).*/\1/p')
    rate=$(stat_of average_exec_per_sec "$log" || printf '%s' "$last" | sed -n 's/.*exec\/s: \([0-9]*\).*/\1/p')
    cov=$(printf '%s' "$last" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
    ft=$(printf '%s' "$last" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
    found=$(find "$build/findings/$t" -maxdepth 1 -type f ! -name 'min-*' 2>/dev/null | wc -l)
    size=$(du -sk --apparent-size "$top/fuzz/corpus/$t" 2>/dev/null | cut -f1)
    cpu=$(tail -1 "$logs/$t.cpu" 2>/dev/null | grep -E '^[0-9.]+\+[0-9.]+$' || true)
    cpurate=-
    [ -n "$cpu" ] && cpurate=$(echo "${runs:-0} $cpu" | awk '{ split($2, t, "+"); s = t[1] + t[2]; print (s > 0 ? int($1 / s) : "-") }')
    printf '%-24s %12s %8s %10s %7s %8s %8s %9s\n' "$t" "${runs:-0}" "${rate:-0}" "$cpurate" "${cov:--}" "${ft:--}" \
      "$found" "${size:-0}"
  done
} >"$table"
cat "$table"
