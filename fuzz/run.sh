#!/bin/sh
# run.sh [SECONDS] [TARGET ...]: builds the fuzz targets with clang (ASan+UBSan,
# libFuzzer) into build-fuzz/ and fuzzes each target for SECONDS (default 60),
# starting from its seeds (those its seed script makes and the corpus a campaign
# kept in fuzz/corpus/TARGET/; only the named targets are built, when some are
# named). Findings land in build-fuzz/findings/TARGET/; copy a reproducer into
# tests/crashers/TARGET/ once it is fixed. fuzz/campaign.sh runs every target.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
[ $# -gt 0 ] && shift
build=$top/build-fuzz
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTERVALON_BUILD_FUZZ=ON -DTERVALON_SANITIZE=ON -DTERVALON_BUILD_GUI=OFF \
  -DTERVALON_BUILD_TESTS=OFF >/dev/null
targets=$*
# The seed maker some targets' seed scripts run comes with them.
extra=
for t in $targets; do
  grep -q raw_fuzz_seeds "$top/fuzz/$t.seeds.sh" 2>/dev/null && extra=raw_fuzz_seeds
done
# shellcheck disable=SC2086
cmake --build "$build" -j "${TERVALON_JOBS:-$(nproc)}" ${targets:+--target $targets $extra}
export TV_FUZZ_BIN=$build/bin
# The targets that read files keep them in a memory-backed folder.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/tv-fuzz-XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT INT TERM
fi
export LSAN_OPTIONS="suppressions=$top/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if [ -z "$targets" ]; then
  for f in "$top"/fuzz/fuzz_*.cpp; do targets="$targets $(basename "$f" .cpp)"; done
fi
for t in $targets; do
  seeds=$build/seeds/$t corpus=$build/corpus/$t findings=$build/findings/$t
  mkdir -p "$seeds" "$corpus" "$findings"
  if [ -f "$top/fuzz/$t.seeds.sh" ] && [ ! -f "$seeds/.done" ]; then
    sh "$top/fuzz/$t.seeds.sh" "$seeds" && touch "$seeds/.done"
  fi
  crashers=$top/tests/crashers/$t
  [ -d "$crashers" ] || crashers=
  kept=$top/fuzz/corpus/$t
  [ -d "$kept" ] || kept=
  echo "== $t: $secs s"
  # shellcheck disable=SC2086
  "$build/bin/$t" -max_total_time="$secs" -print_final_stats=1 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" "$corpus" "$seeds" $kept $crashers 2>"$build/$t.log" || true
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$build/$t.log" || tail -5 "$build/$t.log"
  n=$(find "$findings" -type f | wc -l)
  echo "$t findings: $n"
done
