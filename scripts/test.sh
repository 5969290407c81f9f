#!/bin/sh
# The test command: installs what is missing, builds, runs every test.
# With $TERVALON_STAGE_TIMES set to a file, each stage appends a line to it: the
# stage's name, its wall seconds, and the user and system seconds of the
# processes it ran (scripts/measure-ci.sh reads them).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TERVALON_BUILD_DIR:-$top/build}

# The processor time of the shell's finished children, user and system, in
# seconds ("times" runs here, not in a subshell, which would see only its own).
child_seconds() {
  times > "$TERVALON_STAGE_TIMES.times"
  awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, "m"); sub("s", "", t[2]); printf " %.2f", t[1] * 60 + t[2] }; print "" }' \
    "$TERVALON_STAGE_TIMES.times" >> "$TERVALON_STAGE_TIMES.line"
  rm -f "$TERVALON_STAGE_TIMES.times"
}

stage() {
  name=$1
  shift
  if [ -z "${TERVALON_STAGE_TIMES:-}" ]; then
    "$@"
    return
  fi
  date +%s.%N > "$TERVALON_STAGE_TIMES.line"
  child_seconds
  "$@"
  date +%s.%N >> "$TERVALON_STAGE_TIMES.line"
  child_seconds
  # start, user, system, end, user, system -> name, wall, user, system
  tr '\n' ' ' < "$TERVALON_STAGE_TIMES.line" |
    awk -v n="$name" '{ printf "%s %.1f %.1f %.1f\n", n, $4 - $1, $5 - $2, $6 - $3 }' >> "$TERVALON_STAGE_TIMES"
  rm -f "$TERVALON_STAGE_TIMES.line"
}

run_tests() {
  cd "$build"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${TERVALON_JOBS:-$(nproc)}" --timeout 600
}

stage install "$top/scripts/install-deps.sh"
stage build "$top/scripts/build.sh"
stage tests run_tests
