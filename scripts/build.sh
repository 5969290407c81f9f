#!/bin/sh
# Configures and builds into build/ (or $TERVALON_BUILD_DIR). Extra arguments go
# to CMake's configure step; $TERVALON_TARGETS (blank-separated) builds only
# those targets instead of everything.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TERVALON_BUILD_DIR:-$top/build}
jobs=${TERVALON_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -G Ninja "$@" >/dev/null
if [ -n "${TERVALON_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$jobs" --target $TERVALON_TARGETS
else
  cmake --build "$build" -j "$jobs"
fi
