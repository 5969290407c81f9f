#!/bin/sh
# Measures the test command the way CI meets it: a clean clone of the current
# commit in a temporary folder, "sh scripts/test.sh" run there on two cores
# (two build and two test jobs), and for each stage (install, build, tests) its
# wall time and the processor time (user + system) of what it ran. No compiler
# cache, nothing from an earlier build.
#   sh scripts/measure-ci.sh [--all-cores] [--build-only] [--commit REV] [--keep]
#     --all-cores   every core of this machine instead of two
#     --build-only  install and build, no tests
#     --commit REV  another commit than the current one (one whose test
#                   command reports no stages is timed as a whole)
#     --keep        leave the clone and its build for a look afterwards
# Uncommitted changes are not measured: commit first.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
all_cores=0
build_only=0
keep=0
rev=HEAD
usage="usage: sh scripts/measure-ci.sh [--all-cores] [--build-only] [--commit REV] [--keep]"
while [ $# -gt 0 ]; do
  case $1 in
    --all-cores) all_cores=1 ;;
    --build-only) build_only=1 ;;
    --keep) keep=1 ;;
    --commit) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; rev=$2; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done

commit=$(git -C "$top" rev-parse --verify "$rev^{commit}")
if [ "$rev" = HEAD ] && [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "measure-ci: uncommitted changes are left out; measuring $commit" >&2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tervalon-ci.XXXXXX")
if [ "$keep" -eq 0 ]; then
  trap 'rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM
fi
git clone --quiet --no-local --no-checkout "$top" "$work/src"
git -C "$work/src" checkout --quiet --detach "$commit"

if [ "$all_cores" -eq 1 ]; then
  jobs=$(nproc)
  pin=""
else
  jobs=2
  pin="taskset -c 0,1"
fi
times_file="$work/stage-times"
log="$work/test.log"
if [ "$build_only" -eq 1 ]; then
  # The test stage finds a ctest that runs nothing.
  mkdir -p "$work/no-tests"
  printf '#!/bin/sh\nexit 0\n' > "$work/no-tests/ctest"
  chmod +x "$work/no-tests/ctest"
  PATH="$work/no-tests:$PATH"
fi
echo "measure-ci: $commit, $jobs jobs${pin:+, pinned to cores 0 and 1}; log in $log (removed at the end without --keep)"
status=0
times > "$work/all-times"
start=$(date +%s.%N)
(
  cd "$work/src"
  # A launcher left in the environment would bring a compiler cache in.
  unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER TERVALON_BUILD_DIR TERVALON_TARGETS
  # shellcheck disable=SC2086
  TERVALON_JOBS=$jobs TERVALON_STAGE_TIMES=$times_file $pin sh scripts/test.sh
) > "$log" 2>&1 || status=$?
end=$(date +%s.%N)
times >> "$work/all-times"
# The whole command as the last line, from this shell's own count of its
# finished children before and after it (lines 2 and 4 of the two reports).
awk -v w0="$start" -v w1="$end" 'function sec(f,  t) { split(f, t, "m"); sub("s", "", t[2]); return t[1] * 60 + t[2] }
    NR == 2 { u0 = sec($1); s0 = sec($2) }
    NR == 4 { printf "total %.1f %.1f %.1f\n", w1 - w0, sec($1) - u0, sec($2) - s0 }' "$work/all-times" >> "$times_file"
[ "$build_only" -eq 1 ] && sed -i '/^tests /d' "$times_file"

echo
printf '%-8s %10s %12s %10s %10s\n' stage wall "processor" user system
awk '{ printf "%-8s %7.1f min %8.1f min %6.1f min %6.1f min\n", $1, $2 / 60, ($3 + $4) / 60, $3 / 60, $4 / 60 }' \
  "$times_file"

build="$work/src/build"
if [ -f "$build/.ninja_log" ]; then
  echo
  echo "build: $(grep -vc '^#' "$build/.ninja_log") steps; the ten longest (seconds):"
  awk '!/^#/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$build/.ninja_log" | sort -rn | head -10
fi
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ -f "$costs" ]; then
  echo
  echo "tests: the ten slowest (seconds):"
  # Lines "name runs average-seconds" until the "---" that starts the failed list.
  awk '/^---/ { exit } NF == 3 { printf "%8.1f  %s\n", $3, $1 }' "$costs" | sort -rn | head -10
fi
echo
grep -E 'tests passed|tests failed out of' "$log" | tail -1 || true
if [ "$status" -ne 0 ]; then
  echo "measure-ci: the test command failed ($status); the end of its log:"
  tail -40 "$log"
fi
[ "$keep" -eq 1 ] && echo "measure-ci: kept $work"
exit "$status"
