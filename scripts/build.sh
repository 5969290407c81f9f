#!/bin/sh
# Configures and builds into build/ (or $TERVALON_BUILD_DIR). Extra arguments go
# to CMake's configure step.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TERVALON_BUILD_DIR:-$top/build}
jobs=${TERVALON_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$jobs"
